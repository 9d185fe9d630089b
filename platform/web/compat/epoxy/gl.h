// The GL of the web build: WebGL2, through the toolchain's OpenGL ES 3.0
// header, under the name the desktop's GL loader gives it, so the backend's
// sources include one header in both builds. WebGL2 is OpenGL ES 3.0; what
// the backend uses beyond that subset is adapted where it is used. This
// header is on the include path of the web build only.
#pragma once
#include <GLES3/gl3.h>
