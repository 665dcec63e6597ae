# zc-host play's refusals that come before any window: a bad command line, a camera that is not
# there, and a plugin file that cannot be loaded, in the words info uses.

include(${CMAKE_CURRENT_LIST_DIR}/../e2e/HostTest.cmake)

expect_refusal(1 "no camera at /dev/video97: there is no video device of that name"
  play --camera /dev/video97 ${PLUGIN})
expect_refusal(2 "--clip excludes --camera" play --camera /dev/video0 --clip a.mp4 ${PLUGIN})
expect_refusal(2 "--snapshot-at needs a frame number from 1" play --snapshot-at 0 a.png ${PLUGIN})
expect_refusal(2 "--quit-after" play --quit-after 0 ${PLUGIN})
expect_refusal(2 "--snapshot-at 10 comes after --quit-after 5, so no snapshot would be written"
  play --quit-after 5 --snapshot-at 10 a.png ${PLUGIN})
expect_refusal(1 "--snapshot-at needs a name ending in .png, not shot.jpg"
  play --snapshot-at 1 shot.jpg ${PLUGIN})
expect_refusal(1 "(cannot make the folder /proc/zc-none|the folder /proc is not writable)"
  play --snapshot-at 1 /proc/zc-none/shot.png ${PLUGIN})
expect_refusal(2 "--frames" play --frames 3 ${PLUGIN})
# An unknown option is named, not the plugin whose place its value took.
expect_refusal(2 "play: unknown option --record \\(" play --record x.mp4 ${PLUGIN})
expect_refusal(2 "unknown command 'bogus'; the commands are info, render, [^\n]*play" bogus)

make_damaged_plugins(${WORK})
expect_refusal(1 "${CUT_REFUSAL}" play ${WORK}/cut.so)
expect_refusal(1 "${DAMAGED_REFUSAL}" play ${WORK}/damaged.so)
expect_refusal(1 "cannot open [^\n]*: it is a folder, not a library file" play ${WORK})
