# zc-host info: the plugin's record and parameter table, and a clean refusal of bad input.

include(${CMAKE_CURRENT_LIST_DIR}/HostTest.cmake)

run_host(info ${PLUGIN})
expect_status(0 "info on the plugin")
foreach(line
    "Unique ID: +ZC27\n"
    "Name: +Zem Corva\n"
    "API version: +2\\.1\n"
    "Plugin version: +1\\.0\n"
    "Type: +effect \\(0\\)\n"
    "Description: +\"\"\n"
    "About: +\"\"\n"
    "Inputs: +1 to 1\n"
    "Parameters: +21\n"
    "\n +0  Intensity +Intensity +standard \\(10\\) +1\\.8 +0 \\.\\. 4\n"
    "\n +7  Motion_Decay +Motion Decay +standard \\(10\\) +0\\.92 +0 \\.\\. 0\\.99\n"
    "\n +14  Material +Material +option \\(11\\) +0 [^\n]*\n +options: 0 \"None\", 1 \"Auto\", 2 \"Fragment\", 3 \"Solid\", 4 \"Leaf Paper\", 5 \"Water\", 6 \"Viscous\", 7 \"Gas Fire\", 8 \"Light\", 9 \"Corvas\", 10 \"Sand Dust\", 11 \"Digital\"\n"
    "\n +18  Mask_Source +Mask Source +option \\(11\\) +0 [^\n]*\n +options: 0 \"Alpha \\(ZemAlpha\\)\", 1 \"Luma Key\"\n"
    "\n +20  Render_Scale +Render Scale +option \\(11\\) +0 [^\n]*\n +options: 0 \"Auto\", 1 \"Full\", 2 \"75%\", 3 \"50%\"\n$")
  expect_match("${out}" "${line}" "info on the plugin")
endforeach()

run_host()
expect_status(2 "no arguments")
expect_match("${err}" "Usage: zc-host .*info.*render.*sheet" "no arguments")

run_host(--help)
expect_status(0 "help")
expect_match("${out}" "Usage: zc-host .*info.*render.*sheet" "help")

expect_refusal(2 "plugin is required" info)
expect_refusal(2 "unknown command 'frobnicate'" frobnicate ${PLUGIN})

run_host(info ${PLUGIN}.missing)
expect_status(1 "a missing file")
expect_match("${err}" "cannot open" "a missing file")

run_host(info ${CMAKE_CURRENT_LIST_FILE})
expect_status(1 "a text file")
expect_match("${err}" "cannot open" "a text file")

run_host(info ${LIBRARY_WITHOUT_PLUGIN})
expect_status(1 "a library that is no plugin")
expect_match("${err}" "is not an FFGL plugin" "a library that is no plugin")

# A copy cut short, as a linker leaves it for a moment, or with damaged headers, and a folder: one
# line each, before the system's loader maps anything.
make_damaged_plugins(${WORK})
expect_refusal(1 "${CUT_REFUSAL}" info ${WORK}/cut.so)
expect_refusal(1 "${DAMAGED_REFUSAL}" info ${WORK}/damaged.so)
expect_refusal(1 "cannot open [^\n]*: it is a folder, not a library file" info ${WORK})
