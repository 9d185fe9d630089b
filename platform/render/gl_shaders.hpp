#pragma once
// The GL backend's shaders, kept apart from the code that draws with them.
// They are written in what GLSL 3.30 core and GLSL ES 3.00 (WebGL2) both
// accept; only the version line, and ES's default precisions, differ.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/math.hpp"

#ifdef __EMSCRIPTEN__
#define NV_GLSL_PRELUDE "#version 300 es\nprecision highp float;\nprecision highp int;\n"
#else
#define NV_GLSL_PRELUDE "#version 330 core\n"
#endif

namespace engine::gl {

constexpr const char* kMeshVS = NV_GLSL_PRELUDE R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  vUV = aUV;
  vColor = aColor;
  gl_Position = uViewProj * w;
}
)";

// What a mesh draw's fragments do, one program each: a software rasteriser
// runs every branch of a shader for every fragment, whether its condition
// holds or not, so a draw pays only for the features it uses.
enum MeshFeature : unsigned {
  kMeshTexture = 1u << 0,        // the main texture times the colour
  kMeshLit = 1u << 1,            // diffuse light, both sides
  kMeshEmission = 1u << 2,       // the emission colour added
  kMeshEmissionTexture = 1u << 3,  // ... times its own texture
  kMeshEmissionMain = 1u << 4,   // ... times the main texture's sample (the same picture)
  kMeshPremultiply = 1u << 5,    // colour times alpha, for the premultiplied blends
};
constexpr int kMeshFeatureCount = 6;

// After the version line: the features of one program.
inline std::string MeshFeatureDefines(unsigned features) {
  std::string d;
  const char* names[] = {"TEXTURE", "LIT", "EMISSION", "EMISSION_TEXTURE", "EMISSION_MAIN", "PREMULTIPLY"};
  for (int i = 0; i < kMeshFeatureCount; ++i)
    d += std::string("#define NV_") + names[i] + ((features >> i) & 1u ? " 1\n" : " 0\n");
  return d;
}

constexpr const char* kMeshFSBody = R"(
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in vec3 vWorld;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform sampler2D uTex;
uniform sampler2D uEmissionTex;
uniform vec3 uCameraPos;
out vec4 oColor;
const vec3 kToLight = normalize(vec3(0.35, 0.85, -0.4));
void main() {
  vec4 c = uColor * vColor;
#if NV_TEXTURE
  vec4 t = texture(uTex, vUV);
  c *= t;
#endif
#if NV_LIT
  vec3 n = vNormal;
  float len = length(n);
  float diffuse = 1.0;
  if (len > 1e-6) {
    n /= len;
    // Both sides lit: the side facing the camera counts as the front.
    if (dot(n, uCameraPos - vWorld) < 0.0) n = -n;
    diffuse = max(dot(n, kToLight), 0.0);
  }
  c.rgb *= 0.42 + 0.58 * diffuse;
#endif
#if NV_EMISSION
  vec3 e = uEmission;
#if NV_EMISSION_MAIN
  e *= t.rgb;
#elif NV_EMISSION_TEXTURE
  e *= texture(uEmissionTex, vUV).rgb;
#endif
  c.rgb += e;
#endif
#if NV_PREMULTIPLY
  c.rgb *= c.a;
#endif
  oColor = c;
}
)";

// The mesh fragment shader with the given features.
inline std::string MeshFragmentSource(unsigned features) {
  return std::string(NV_GLSL_PRELUDE) + MeshFeatureDefines(features) + kMeshFSBody;
}

constexpr const char* kUiVS = NV_GLSL_PRELUDE R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uTargetSize;
out vec2 vUV;
out vec4 vColor;
void main() {
  vUV = aUV;
  vColor = aColor;
  gl_Position = vec4(aPos / uTargetSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kUiFS = NV_GLSL_PRELUDE R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = vColor * texture(uTex, vUV); }
)";

// The camera image: the drawn room as the sensor delivers it, smeared along
// the motion of the exposure and with a little grain.
constexpr const char* kImageVS = NV_GLSL_PRELUDE R"(
out vec2 vUV;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUV = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kImageFS = NV_GLSL_PRELUDE R"(
in vec2 vUV;
uniform sampler2D uTex;
uniform float uNoise;
uniform uint uSeed;
out vec4 oColor;
uint Hash(uint x) {
  x ^= x >> 16; x *= 0x7feb352du; x ^= x >> 15; x *= 0x846ca68bu; x ^= x >> 16;
  return x;
}
void main() {
  vec3 c = texture(uTex, vUV).rgb;
  uvec2 p = uvec2(gl_FragCoord.xy);
  uint h = Hash(p.x * 1973u + p.y * 9277u + uSeed * 26699u);
  float n = float(h & 0xffffu) / 65535.0 - 0.5;
  oColor = vec4(clamp(c + vec3(n * uNoise), 0.0, 1.0), 1.0);
}
)";

// The smear of the exposure, at the camera image's own size: the mean of
// `uTaps` samples along the motion.
constexpr const char* kSmearFS = NV_GLSL_PRELUDE R"(
in vec2 vUV;
uniform sampler2D uTex;
uniform vec2 uBlur;  // in texture units
uniform int uTaps;
out vec4 oColor;
void main() {
  vec3 sum = vec3(0.0);
  for (int i = 0; i < uTaps; ++i) {
    float t = float(i) / float(uTaps - 1) - 0.5;
    sum += texture(uTex, vUV + uBlur * t).rgb;
  }
  oColor = vec4(sum / float(uTaps), 1.0);
}
)";

// The smear is drawn at the camera image's own resolution with a tap about
// every pixel of its length (at most this many), and none at all below half
// a pixel: a still phone pays for one sample a screen pixel.
constexpr int kMaxBlurTaps = 16;
inline int BlurTaps(Vec2 blurPixels) {
  const float len = glm::length(blurPixels);
  if (!(len >= 0.5f)) return 1;
  return std::clamp(static_cast<int>(std::ceil(len)) + 1, 2, kMaxBlurTaps);
}

}  // namespace engine::gl
