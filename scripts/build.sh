#!/usr/bin/env bash
# Installs what is missing, builds the release plug-in, the standalone app and the command-line
# renderer, installs the VST3 bundle into ~/.vst3, the LV2 bundle into ~/.lv2 and the app and the
# renderer into the PATH, then renders the default build-up.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=${RUDIKO_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$jobs" --target Rudiko_VST3 Rudiko_LV2 Rudiko_Standalone rudiko-render

# Each plug-in format goes where Linux hosts look for it in the user's home.
install_bundle() {
  local bundle=$1 target=$2 name
  name=$(basename "$bundle")
  mkdir -p "$target"
  rm -rf "${target:?}/$name"
  cp -R "$bundle" "$target/"
  echo "Installed $name to $target/$name"
}
install_bundle "$build/Rudiko_artefacts/Release/VST3/Rudiko.vst3" "$HOME/.vst3"
install_bundle "$build/Rudiko_artefacts/Release/LV2/Rudiko.lv2" "$HOME/.lv2"

# The app and the renderer go where root's and users' shells find programs.
if [ -w /usr/local/bin ]; then
  bindir=/usr/local/bin
else
  bindir="$HOME/.local/bin"
  mkdir -p "$bindir"
fi
install -m 755 "$build/tools/rudiko-render" "$bindir/rudiko-render"
echo "Installed the command-line renderer to $bindir/rudiko-render"
install -m 755 "$build/Rudiko_artefacts/Release/Standalone/Rudiko" "$bindir/Rudiko"
echo "Installed the standalone app to $bindir/Rudiko"

# A menu entry for desktops that read them.
if [ "$bindir" = /usr/local/bin ]; then
  appdir=/usr/local/share/applications
else
  appdir="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
fi
mkdir -p "$appdir"
cat > "$appdir/rudiko.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Rudiko
Comment=Snare build-up generator
Exec=$bindir/Rudiko
Terminal=false
Categories=AudioVideo;Audio;Music;
DESKTOP
echo "Installed a menu entry to $appdir/rudiko.desktop"

# The default build-up, as the editor's "DRAG AUDIO" button renders it.
wav=$("$bindir/rudiko-render")
echo "Rendered the default build-up to $wav"
