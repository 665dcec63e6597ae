# The release zip as a user gets it, sourced by run.sh: CPack writes it under the project's
# version, its contents are listed and checked, and it is unpacked so that the DLL and zc-host.exe
# run from the unpacked folder under Wine.

# The project's version as its one place, the project() call, states it.
project_version() {
  sed -n 's/^project(ZemCorva VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt"
}

# Files of the zip, folders left out, in sorted order.
zip_files() { cmake -E tar tf "$1" | grep -v '/$' | sort; }

check_package() {
  step "release package"
  local version top zip listing expected html pictures
  version=$(project_version)
  top=Zem_Corva-$version-win64
  zip=$WINDOWS_BUILD/$top.zip
  rm -f "$zip"
  if ! (cd "$ROOT" && cmake --build --preset windows --target package -j "$JOBS" >/dev/null); then
    fail "cmake --build --preset windows --target package failed"
    return
  fi
  if [[ ! -f $zip ]]; then
    fail "the package target wrote no $top.zip"
    return
  fi
  listing=$(zip_files "$zip")
  expected=$(printf '%s\n' "$top/INSTALL.txt" "$top/Zem_Corva-manual.html" "$top/Zem_Corva.dll" \
    "$top/zc-host.exe" "$top/licences/LICENSE.txt" "$top/licences/GPL-3.txt" \
    "$top/licences/README.txt" "$top/licences/gcc-runtime.txt" "$top/licences/mingw-w64.txt" |
    sort)
  if [[ $listing == "$expected" ]]; then
    pass "$top.zip holds the DLL, zc-host.exe, the manual, the install note and the licences"
  else
    fail "$top.zip holds other files than expected:"
    diff <(echo "$expected") <(echo "$listing") || true
  fi

  export PACKAGE_FOLDER=$WORK/package
  rm -rf "$PACKAGE_FOLDER" && mkdir -p "$PACKAGE_FOLDER"
  (cd "$PACKAGE_FOLDER" && cmake -E tar xf "$zip")
  grep -q "^Zem Corva $version for Windows" "$PACKAGE_FOLDER/$top/INSTALL.txt" &&
    grep -q 'Extra Effects' "$PACKAGE_FOLDER/$top/INSTALL.txt" &&
    pass "the install note names the version and where the DLL goes" ||
    fail "the install note lacks the version or where the DLL goes"
  grep -q '^zc-host on Windows' "$PACKAGE_FOLDER/$top/INSTALL.txt" &&
    grep -q 'ffmpeg.exe' "$PACKAGE_FOLDER/$top/INSTALL.txt" &&
    pass "the install note tells how to run zc-host.exe" ||
    fail "the install note has no section on zc-host.exe"
  cmp -s "$PACKAGE_FOLDER/$top/licences/LICENSE.txt" "$ROOT/LICENSE" &&
    grep -q '^MIT License' "$ROOT/LICENSE" &&
    pass "the zip carries the project's MIT licence" ||
    fail "the zip's licences/LICENSE.txt is not the project's LICENSE"
  # One page: every picture of the manual inside it, none fetched from beside it.
  html=$PACKAGE_FOLDER/$top/Zem_Corva-manual.html
  pictures=$(grep -c '](images/' "$ROOT/docs/manual.md" || true)
  if ((pictures > 0)) && (($(grep -o '<img src="data:image' "$html" | wc -l) == pictures)) &&
    ! grep -q '<img src="images/' "$html"; then
    pass "the manual page carries its $pictures pictures inside"
  else
    fail "the manual page does not carry its $pictures pictures inside"
  fi
  export PACKAGE_DLL=$PACKAGE_FOLDER/$top/Zem_Corva.dll PACKAGE_HOST=$PACKAGE_FOLDER/$top/zc-host.exe
  cmp -s "$PACKAGE_DLL" "$WINDOWS_BUILD/Zem_Corva.dll" && pass "the packaged DLL is the one built" ||
    fail "the packaged DLL is not the one built"
  cmp -s "$PACKAGE_HOST" "$WINDOWS_BUILD/host/zc-host.exe" &&
    pass "the packaged zc-host.exe is the one built" ||
    fail "the packaged zc-host.exe is not the one built"
}
