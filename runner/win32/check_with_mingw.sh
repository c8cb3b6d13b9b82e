#!/usr/bin/env bash
# Compiles and links the Windows host with MinGW-w64: zelvane.exe (engine
# layer, shared host code, URL opener, Win32 window, resources) and a
# stand-in application library (data/app.so), warnings as errors, then
# checks what the executable carries.
#
#   check_with_mingw.sh <source root> <output directory>
set -euo pipefail
root="$1"
out="$2"
cxx="${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}"
windres="${MINGW_WINDRES:-x86_64-w64-mingw32-windres}"
objdump="${MINGW_OBJDUMP:-x86_64-w64-mingw32-objdump}"
if ! command -v "$cxx" >/dev/null; then
  echo "MinGW-w64 ($cxx) is missing: run scripts/setup.sh (package g++-mingw-w64-x86-64-posix)" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out/obj" "$out/data"

flags=(-std=c++20 -Wall -Wextra -Werror -O0 -municode -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00
       -I"$root/engine" -I"$root/runner/common" -I"$root/runner/url_opener" -I"$root/runner/win32")
sources=("$root"/engine/*.cpp "$root"/runner/common/*.cpp "$root/runner/url_opener/url_opener_plugin.cpp"
         "$root/runner/url_opener/url_opener_win32.cpp" "$root"/runner/win32/*.cpp)

pids=()
objects=()
for source in "${sources[@]}"; do
  object="$out/obj/$(basename "$(dirname "$source")")_$(basename "${source%.cpp}").o"
  objects+=("$object")
  "$cxx" "${flags[@]}" -c "$source" -o "$object" &
  pids+=($!)
  # Two compilers at a time.
  if [ ${#pids[@]} -ge 2 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
for pid in "${pids[@]}"; do wait "$pid"; done

(cd "$root/runner/win32" && "$windres" -I. -O coff zelvane.rc -o "$out/obj/zelvane_res.o")
"$cxx" -municode -mwindows -static -o "$out/zelvane.exe" "${objects[@]}" "$out/obj/zelvane_res.o" \
  -ldwmapi -lole32 -lshell32 -luser32 -lgdi32 -ladvapi32
"$cxx" "${flags[@]}" -shared -static -o "$out/data/app.so" "$root/runner/win32/stand_in/stand_in_engine.cpp" -luser32 -lgdi32

# What the executable must carry: a GUI subsystem with the Unicode entry,
# the engine entry in the stand-in, the icon, the manifest and the version
# block.
headers="$("$objdump" -p "$out/zelvane.exe")"
grep -q "Subsystem.*(Windows GUI)" <<<"$headers" || { echo "zelvane.exe is not a GUI program" >&2; exit 1; }
exports="$("$objdump" -p "$out/data/app.so")"
grep -q "ZelvaneEngineCreate" <<<"$exports" || { echo "stand-in has no engine entry" >&2; exit 1; }
"$windres" -i "$out/zelvane.exe" -O rc -o "$out/resources.rc"
for expected in '101 14 /* RT_GROUP_ICON */' 'Has 7 elements' 'asInvoker' 'PerMonitorV2' '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' \
                '"FileDescription", "Zelvane 1.0 (V219)"' '"FileVersion", "1.0.0+219"' \
                '"ProductVersion", "1.0.0+219"' '"InternalName", "ZELVANE"' '"ProductName", "zelvane"' \
                '"OriginalFilename", "zelvane.exe"'; do
  grep -qF "$expected" "$out/resources.rc" || { echo "zelvane.exe lacks $expected" >&2; exit 1; }
done
echo "Windows host built: $out/zelvane.exe with $out/data/app.so"
