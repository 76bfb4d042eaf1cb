/*
 * Moves strings and integer arrays from the JVM into containers the library owns, and doubles back
 * out. The inbound copies clear their destination first, so a failed call leaves it empty instead
 * of holding older data. Integers are shifted in 64 bits and then clamped.
 */
#include "java_copy.h"

#include <limits>

namespace tabulon {

namespace {
void clearPending(JNIEnv* env) {
  if (env->ExceptionCheck()) env->ExceptionClear();
}
int32_t saturate(int64_t v) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  return int32_t(v < lo ? lo : v > hi ? hi : v);
}
}  // namespace

bool copyJavaString(JNIEnv* env, jstring string, std::string& copy) {
  copy.clear();
  if (!string) return false;
  const char* chars = env->GetStringUTFChars(string, nullptr);
  if (!chars) {
    clearPending(env);
    return false;
  }
  // The bytes must be copied before the release, after which chars is no longer valid.
  copy = chars;
  env->ReleaseStringUTFChars(string, chars);
  return true;
}

bool copyJavaIntArray(JNIEnv* env, jintArray array, int offset, std::vector<int32_t>& copy) {
  copy.clear();
  if (!array) return false;
  jint* elements = env->GetIntArrayElements(array, nullptr);
  if (!elements) {
    clearPending(env);
    return false;
  }
  const jsize length = env->GetArrayLength(array);
  copy.resize(std::size_t(length > 0 ? length : 0));
  // Widening comes before the addition: 2147483647 with offset 1 gives 2147483648, clamped back to
  // 2147483647, where a 32-bit sum would overflow.
  for (std::size_t k = 0; k < copy.size(); ++k) copy[k] = saturate(int64_t(elements[k]) + offset);
  env->ReleaseIntArrayElements(array, elements, 0);
  return true;
}

int32_t raiseVariable(jint variable) { return saturate(int64_t(variable) + 1); }

bool copyToJavaDoubleArray(JNIEnv* env, jdoubleArray array, const std::vector<double>& values,
                           int32_t count) {
  // SetDoubleArrayRegion gets a bare pointer and cannot see the vector's size, so count is checked
  // against it here.
  if (!array || count < 0 || std::size_t(count) > values.size()) return false;
  if (env->GetArrayLength(array) < count) return false;
  env->SetDoubleArrayRegion(array, 0, count, values.data());
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return false;
  }
  return true;
}

}  // namespace tabulon
