# JUCE's modules, compiled once per build tree into one static library that the plug-in,
# the tests and the tools all link.
add_library(rudiko_juce STATIC)

target_link_libraries(rudiko_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::RUDIKO_CODECS)

target_compile_definitions(rudiko_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1)

# Consumers see the modules' headers (as system headers: their warnings are not ours) and
# settings without compiling the modules again.
target_include_directories(rudiko_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:rudiko_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(rudiko_juce INTERFACE
    $<TARGET_PROPERTY:rudiko_juce,COMPILE_DEFINITIONS>)
