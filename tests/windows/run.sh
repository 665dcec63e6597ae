#!/usr/bin/env bash
# The Windows DLL as a Windows host meets it: cross-builds Zem_Corva.dll and the Windows zc-host,
# checks what they export and import, then runs both under Wine (on Xvfb) and compares with the
# Linux build: the same information and parameters, and the same pictures. The release zip's
# zc-host.exe makes a sheet and a sweep there too, and both files carry a version resource.
#
#   tests/windows/run.sh
# Environment: ZC_LINUX_BUILD, the Linux build to compare with (default build/default; configured
# with the default preset and built when it lacks the plugin or zc-host).
set -euo pipefail
shopt -s nullglob

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
LINUX_BUILD=$(realpath -m "${ZC_LINUX_BUILD:-$ROOT/build/default}")
WINDOWS_BUILD=$ROOT/build/windows
WORK=$ROOT/build/wine-run
JOBS=${ZC_JOBS:-2}

# The labels' font of sheets compared between the builds.
LABEL_FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
# Frames of the demo figure compared between the builds.
FRAMES=4
FRAME_SIZE=320x180
# Seconds the reload test may take before it counts as hung (it takes well under a minute).
RELOAD_TIMEOUT=600

PACKAGES=(g++-mingw-w64-x86-64-posix libstb-dev wine wine64 xvfb xauth libgl1 libgl1-mesa-dri libglx-mesa0)
source "$ROOT/tests/windows/package.sh"

passed=0
failed=0
pass() { echo "PASS: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
step() { echo "== $*"; }

install_packages() {
  "$ROOT/tools/install-deps.sh" "${PACKAGES[@]}"
}

build() {
  step "GL function list against the sources"
  cmake -DROOT="$ROOT" -P "$ROOT/cmake/CheckGlFunctions.cmake"

  step "Windows build"
  (cd "$ROOT" && cmake --preset windows >/dev/null && cmake --build --preset windows -j "$JOBS")

  step "Linux build to compare with ($LINUX_BUILD)"
  if [[ ! -f $LINUX_BUILD/CMakeCache.txt ]]; then
    (cd "$ROOT" && cmake --preset default -B "$LINUX_BUILD" >/dev/null)
  fi
  cmake --build "$LINUX_BUILD" --target Zem_Corva zc-host zc_damage_plugin -j "$JOBS"
}

# What the DLL and zc-host.exe may import: system DLLs only, never the compiler's runtime
# (libstdc++, libgcc, winpthread), which they contain. The plugin needs less than a program.
PLUGIN_DLLS='kernel32|opengl32|msvcrt|api-ms-win-crt-[a-z0-9-]+'
PROGRAM_DLLS="$PLUGIN_DLLS|user32|gdi32|advapi32|shell32|ole32"

# A file's import table as the Windows loader reads it: only the allowed DLLs, with those given.
check_imports() {
  local file=$1 tables=$2 allowed=$3 imports unexpected needed missing=
  shift 3
  imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$tables" | sort -fu)
  unexpected=$(grep -Eiv "^($allowed)\.dll$" <<<"$imports" || true)
  for needed in "$@"; do grep -qix "$needed" <<<"$imports" || missing+="$needed "; done
  if [[ -z $unexpected && -z $missing ]]; then
    pass "$(basename "$file") imports only system DLLs: $(tr '\n' ' ' <<<"$imports")"
  else
    fail "$(basename "$file") imports $(tr '\n' ' ' <<<"$imports")- not expected:" \
      "$(tr '\n' ' ' <<<"$unexpected")missing: $missing"
  fi
}

is_x86_64_image() {
  local file=$1 tables=$2
  if grep -q 'Magic.*020b' <<<"$tables" && grep -q 'file format pei-x86-64' <<<"$tables"; then
    pass "$(basename "$file") is a 64-bit x86-64 image"
  else
    fail "$(basename "$file") is not a 64-bit x86-64 image"
  fi
}

# The DLL's and zc-host.exe's export and import tables, as the Windows loader reads them.
check_tables() {
  local dll=$WINDOWS_BUILD/Zem_Corva.dll host=$WINDOWS_BUILD/host/zc-host.exe tables exports
  tables=$(x86_64-w64-mingw32-objdump -p "$dll")
  is_x86_64_image "$dll" "$tables"
  exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$tables" |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
  if [[ $exports == "SetLogCallback plugMain " ]]; then
    pass "exports are exactly plugMain and SetLogCallback"
  else
    fail "exports are [${exports}], expected exactly plugMain and SetLogCallback"
  fi
  check_imports "$dll" "$tables" "$PLUGIN_DLLS" kernel32.dll opengl32.dll

  tables=$(x86_64-w64-mingw32-objdump -p "$host")
  is_x86_64_image "$host" "$tables"
  check_imports "$host" "$tables" "$PROGRAM_DLLS" kernel32.dll opengl32.dll
}

# Wine's path for a file of this system (drive Z: is the root folder).
windows_path() { local path=$1; echo "Z:${path//\//\\}"; }

prepare_wine() {
  mkdir -p "$WORK/home" "$WORK/tmp"
  export WINEPREFIX=$WORK/prefix HOME=$WORK/home TMPDIR=$WORK/tmp WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    step "creating the Wine prefix"
    wineboot --init
    wineserver --wait
  fi
}

# Runs the Windows zc-host under Wine; its text output is compared without Windows line ends.
wine_host() { wine "$WINDOWS_BUILD/host/zc-host.exe" "$@" | tr -d '\r'; }
linux_host() { "$LINUX_BUILD/host/zc-host" "$@"; }

# The plugin's path is the one line that differs by design.
without_plugin_line() { grep -v '^Plugin:'; }

compare_info() {
  local linux windows
  if ! linux=$(linux_host info "$LINUX_BUILD/Zem_Corva.so" | without_plugin_line); then
    fail "zc-host info failed on the Linux build"
    return
  fi
  if ! windows=$(wine_host info "$(windows_path "$WINDOWS_BUILD/Zem_Corva.dll")" |
    without_plugin_line); then
    fail "zc-host info failed on the DLL under Wine"
    return
  fi
  if [[ $linux == "$windows" ]]; then
    pass "zc-host info: the DLL's information and parameters equal the Linux build's"
  else
    fail "zc-host info differs between the DLL and the Linux build:"
    diff <(echo "$linux") <(echo "$windows") || true
  fi
}

# Largest difference of one byte between two files of equal size; "size" when sizes differ.
largest_difference() {
  [[ $(stat -c %s "$1") == $(stat -c %s "$2") ]] || { echo size; return; }
  # cmp -l lists each differing byte: offset, then both values in octal.
  cmp -l "$1" "$2" | awk '
    function octal(text, i, value) {
      for (i = 1; i <= length(text); i++) value = value * 8 + substr(text, i, 1)
      return value
    }
    { v = octal($2) - octal($3); if (v < 0) v = -v; if (v > worst) worst = v }
    END { print worst + 0 }'
}

# Renders the demo figure through both builds and compares every frame byte by byte; the DLL is
# the one built unless a second argument names another.
compare_frames() {
  local label=$1 dll=${2:-$WINDOWS_BUILD/Zem_Corva.dll} frame name worst
  local out=$WORK/frames-$label
  rm -rf "$out" && mkdir -p "$out/linux" "$out/windows"
  if ! linux_host render --demo --raw --frames "$FRAMES" --size "$FRAME_SIZE" \
    --out "$out/linux" "$LINUX_BUILD/Zem_Corva.so"; then
    fail "$label: zc-host render failed on the Linux build"
    return
  fi
  if ! wine_host render --demo --raw --frames "$FRAMES" --size "$FRAME_SIZE" \
    --out "$(windows_path "$out/windows")" "$(windows_path "$dll")"; then
    fail "$label: zc-host render failed on the DLL under Wine"
    return
  fi
  local count=0
  for frame in "$out"/linux/*.rgba; do
    name=$(basename "$frame")
    count=$((count + 1))
    if [[ ! -f $out/windows/$name ]]; then
      fail "$label: the DLL rendered no $name"
      continue
    fi
    worst=$(largest_difference "$frame" "$out/windows/$name")
    if [[ $worst == size ]]; then
      fail "$label: $name has a different size through the DLL"
    elif ((worst > 1)); then
      fail "$label: $name differs by up to $worst/255 through the DLL"
    else
      pass "$label: $name equal within 1/255 ($worst)"
    fi
  done
  ((count == FRAMES)) || fail "$label: the Linux build rendered $count of $FRAMES frames"
}

# Path conversion, the Documents lookup, wide file names and the WGL context, checked in Windows.
platform_checks() {
  local test=$WINDOWS_BUILD/tests/windows/zc_windows_platform_test.exe
  if [[ ! -f $test ]]; then
    fail "the Windows platform test was not built"
    return
  fi
  local output
  if ! output=$(wine "$test" | tr -d '\r'); then
    grep -q '^FAIL:' <<<"$output" || fail "the Windows platform test stopped early"
  fi
  echo "$output"
}

# Scans, reloads and lost contexts in one Windows process; a hang counts as a failure.
reload_checks() {
  local test=$WINDOWS_BUILD/tests/windows/zc_windows_reload_test.exe output status=0
  if [[ ! -f $test ]]; then
    fail "the Windows reload test was not built"
    return
  fi
  local started=$SECONDS
  output=$(timeout "$RELOAD_TIMEOUT" wine "$test" "$(windows_path "$WINDOWS_BUILD/Zem_Corva.dll")" |
    tr -d '\r') || status=$?
  echo "$output"
  if ((status == 124)); then
    fail "the Windows reload test hung for ${RELOAD_TIMEOUT} s"
  elif ((status != 0)) && ! grep -q '^FAIL:' <<<"$output"; then
    fail "the Windows reload test stopped early (exit status $status)"
  fi
  echo "(reload test: $((SECONDS - started)) s)"
}

# The version resources of the DLL and zc-host.exe, as Windows reads them.
version_checks() {
  local check=$WINDOWS_BUILD/tests/windows/zc_windows_version_check.exe file output status
  if [[ ! -f $check ]]; then
    fail "the version check was not built"
    return
  fi
  for file in "$WINDOWS_BUILD/Zem_Corva.dll" "$WINDOWS_BUILD/host/zc-host.exe"; do
    status=0
    output=$(wine "$check" "$(windows_path "$file")" "$(project_version)" | tr -d '\r') ||
      status=$?
    echo "$output"
    if ((status != 0)) && ! grep -q '^FAIL:' <<<"$output"; then
      fail "the version check of $(basename "$file") stopped early (exit status $status)"
    fi
  done
}

# The sheet of one zc-host command through the Linux build and through the zip's zc-host.exe and
# DLL, both with the same font: the pictures must match within 2/255.
compare_sheets() {
  local name=$1 out=$WORK/package-host picture
  shift
  if ! linux_host "$@" --font "$LABEL_FONT" --out "$out/$name-linux.png" \
    "$LINUX_BUILD/Zem_Corva.so" >/dev/null; then
    fail "zip's zc-host $name: the Linux build failed"
    return
  fi
  if ! wine "$PACKAGE_HOST" "$@" --font "$(windows_path "$LABEL_FONT")" \
    --out "$(windows_path "$out/$name-windows.png")" "$(windows_path "$PACKAGE_DLL")" >/dev/null; then
    fail "zip's zc-host $name: zc-host.exe failed under Wine"
    return
  fi
  for picture in "$out/$name-linux" "$out/$name-windows"; do
    ffmpeg -v error -y -i "$picture.png" -f rawvideo -pix_fmt rgb24 "$picture.rgb"
  done
  local worst bright
  worst=$(largest_difference "$out/$name-linux.rgb" "$out/$name-windows.rgb")
  # A sheet of pictures and labels, not an empty grid: 2% of its bytes lie above 1/4 (the
  # figure, the arcs and the labels' text; the grid itself is darker).
  bright=$(tr -d '\000-\077' <"$out/$name-windows.rgb" | wc -c)
  if ((bright * 50 < $(stat -c %s "$out/$name-windows.rgb"))); then
    fail "zip's zc-host $name: the sheet is nearly blank ($bright bright bytes)"
  elif [[ $worst == size ]]; then
    fail "zip's zc-host $name: the sheet's size differs from the Linux build's"
  elif ((worst > 2)); then
    fail "zip's zc-host $name: the sheet differs from the Linux build's by up to $worst/255"
  else
    pass "zip's zc-host $name: the sheet equals the Linux build's within 2/255 ($worst)"
  fi
}

# One line on standard error and exit status 1 from a zc-host.exe, the line matching a pattern.
expect_refusal_of() {
  local host=$1 what=$2 pattern=$3 status=0 error
  shift 3
  error=$(wine "$host" "$@" 2>&1 >/dev/null | tr -d '\r') || status=$?
  if ((status == 1)) && [[ $(wc -l <<<"$error") == 1 ]] && grep -Eq "$pattern" <<<"$error"; then
    pass "$what: $error"
  else
    fail "$what: status $status, said: $error"
  fi
}

expect_windows_refusal() {
  local what=$1
  shift
  expect_refusal_of "$PACKAGE_HOST" "zip's zc-host: $what" "$@"
}

# A DLL that crashes as it loads never reaches zc-host.exe: its trial in a child process, started
# with CreateProcess, dies, and zc-host.exe says so in one line. (compare_info shows the sound DLL
# passing its trial.)
trial_checks() {
  local damaged=$WORK/crashes.dll
  if ! "$LINUX_BUILD/tests/e2e/zc_damage_plugin" pe-null-write "$WINDOWS_BUILD/Zem_Corva.dll" \
    "$damaged"; then
    fail "no DLL whose plugMain crashes"
    return
  fi
  expect_refusal_of "$WINDOWS_BUILD/host/zc-host.exe" "zc-host info on a DLL that crashes" \
    'cannot load .*crashes\.dll: the plugin crashed while loading: access violation$' \
    info "$(windows_path "$damaged")"
}

# zc-host.exe from the zip as a Windows user runs it: a sheet and a sweep, and what it says when
# Arial or ffmpeg is missing.
package_host_checks() {
  [[ -n ${PACKAGE_HOST:-} ]] || return 0
  local out=$WORK/package-host
  rm -rf "$out" && mkdir -p "$out"
  compare_sheets sheet sheet --frames 4 --tiles 4 --columns 2 --size 160x90
  compare_sheets sweep sweep --sweep Hue --values 0.2,0.5,0.8 --columns 2 --frames 4 --size 160x90

  local plugin arial=$WINEPREFIX/drive_c/windows/Fonts/arial.ttf
  plugin=$(windows_path "$PACKAGE_DLL")
  if [[ -f $arial ]]; then
    wine "$PACKAGE_HOST" sheet --frames 1 --tiles 1 --size 160x90 \
      --out "$(windows_path "$out/arial.png")" "$plugin" >/dev/null && [[ -s $out/arial.png ]] &&
      pass "zip's zc-host: labels in Arial from the Windows fonts folder" ||
      fail "zip's zc-host: no sheet with Arial from the Windows fonts folder"
  else
    expect_windows_refusal "no Arial" \
      'arial\.ttf.*no Arial in the Windows fonts folder: give --font' \
      sheet --frames 1 --tiles 1 --size 160x90 --out "$(windows_path "$out/arial.png")" "$plugin"
  fi
  # Wine's PATH holds no ffmpeg.exe.
  expect_windows_refusal "no ffmpeg" 'ffmpeg\.exe and ffprobe\.exe.*on the PATH' \
    render --clip "$(windows_path "$ROOT/README.md")" --frames 1 \
    --out-clip "$(windows_path "$out/clip.mp4")" "$plugin"
}

under_xvfb() {
  prepare_wine
  platform_checks
  reload_checks
  compare_info
  trial_checks
  compare_frames default
  MESA_GL_VERSION_OVERRIDE=4.1 MESA_GLSL_VERSION_OVERRIDE=410 compare_frames gl41
  if [[ -n ${PACKAGE_DLL:-} ]]; then compare_frames package "$PACKAGE_DLL"; fi
  version_checks
  package_host_checks
  wineserver --kill || true
  step "Wine run finished"
}

if [[ ${1:-} == --under-xvfb ]]; then
  under_xvfb
  exit 0
fi

install_packages
build
check_tables
check_package
export ZC_LINUX_BUILD=$LINUX_BUILD
# Wine needs a display for its GL window; the inner run reports through its PASS and FAIL lines.
mkdir -p "$WORK"
xvfb-run -a bash "${BASH_SOURCE[0]}" --under-xvfb 2>&1 | tee "$WORK/wine.log" || true
passed=$((passed + $(grep -c '^PASS:' "$WORK/wine.log" || true)))
failed=$((failed + $(grep -c '^FAIL:' "$WORK/wine.log" || true)))
grep -q '^== Wine run finished' "$WORK/wine.log" || fail "the Wine run stopped early"
echo "$passed passed, $failed failed"
((failed == 0))
