# The library's sources, one list per group. A build takes the shared list,
# the OpenAL sound list and the lists of its own platform (Linux: desktop
# and Linux; Windows: desktop and Windows; the browser's); a new file joins
# the list of the builds it belongs to.

# Portable: the platform core, input mapping, letterbox and OpenAL opening
# every back end shares, the areas above them, and the sync-track player.
set(ZARN_SHARED_SOURCES
  source/cross/zarn-assert.cpp
  source/cross/zarn-audio-device.cpp
  source/cross/zarn-clock-sound.cpp
  source/cross/zarn-controller.cpp
  source/cross/zarn-debugfont.cpp
  source/cross/zarn-fbx.cpp
  source/cross/zarn-font.cpp
  source/cross/zarn-gui.cpp
  source/cross/zarn-image.cpp
  source/cross/zarn-input.cpp
  source/cross/zarn-letterbox.cpp
  source/cross/zarn-loaders.cpp
  source/cross/zarn-main.cpp
  source/cross/zarn-material.cpp
  source/cross/zarn-mesh.cpp
  source/cross/zarn-node.cpp
  source/cross/zarn-opengl.cpp
  source/cross/zarn-platform-core.cpp
  source/cross/zarn-png.cpp
  source/cross/zarn-scene.cpp
  source/cross/zarn-transform.cpp
  source/cross/zarn-types.cpp
  rocket/c-number.cpp
  rocket/device.cpp
  rocket/sync.cpp
  rocket/track.cpp
  rocket/zarn-rocket.cpp)

# The portability layer under the files, sockets and system calls: the
# POSIX calls for Linux (the browser takes the parts it needs), the Win32
# and Winsock calls for Windows.
set(ZARN_POSIX_PORT_SOURCES
  source/port/port-files-posix.cpp
  source/port/port-sockets-posix.cpp
  source/port/port-system-posix.cpp)
set(ZARN_WINDOWS_PORT_SOURCES
  source/port/port-files-windows.cpp
  source/port/port-names-windows.cpp
  source/port/port-sockets-windows.cpp
  source/port/port-system-windows.cpp)

# Sound and music on OpenAL, and their loaders: the desktop's, which the
# browser's OpenAL runs unchanged.
set(ZARN_SOUND_SOURCES
  source/pc/pc-loaders.cpp
  source/pc/pc-music.cpp
  source/pc/pc-ogg-end.cpp
  source/pc/pc-sound.cpp)

# The desktop: the window back end and the choice between it and a
# recording, the assertion's question on standard input, and the live link
# to a sync editor.
set(ZARN_DESKTOP_SOURCES
  source/pc/pc-assert.cpp
  source/pc/pc-platform.cpp
  source/pc/pc-platform-choice.cpp
  rocket/editor-files.cpp
  rocket/editor-link.cpp
  rocket/editor-messages.cpp
  rocket/editor-open.cpp
  rocket/editor-project.cpp
  rocket/editor-resolve.cpp
  rocket/sync-editor.cpp)

# Linux: the desktop on POSIX, recording through the recorder module (whose
# own sources are in cmake/parts/record.cmake).
set(ZARN_LINUX_SOURCES
  source/pc/pc-recorder.cpp
  ${ZARN_POSIX_PORT_SOURCES})

# Windows: the desktop on Win32, with no recorder module; a program asked
# to record says it cannot.
set(ZARN_WINDOWS_SOURCES
  source/pc/pc-recorder-absent.cpp
  ${ZARN_WINDOWS_PORT_SOURCES})

# The browser: the page's loop and opening screen, a dialog for the
# assertion's question, and no editor link.
set(ZARN_BROWSER_SOURCES
  source/web/web-assert.cpp
  source/web/web-editor-open.cpp
  source/web/web-opening.cpp
  source/web/web-platform.cpp
  source/web/web-platform-choice.cpp
  source/port/port-files-posix.cpp
  source/port/port-system-posix.cpp)
