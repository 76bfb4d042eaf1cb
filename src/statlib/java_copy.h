// java_copy.h: copying the Java host's arguments into library data. Every
// failure (a null reference, a count that does not fit its array, memory)
// leaves no Java exception pending.
#pragma once

#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tabulon {

// The string's modified UTF-8 bytes. false for a null string or when the
// characters cannot be had.
bool copyJavaString(JNIEnv* env, jstring string, std::string& copy);

// Every element of the array plus the offset (1 for variable lists, whose
// host numbers count from 0; 0 for case selections), saturated at the int32
// range. false for a null array or when the elements cannot be had.
bool copyJavaIntArray(JNIEnv* env, jintArray array, int offset, std::vector<int32_t>& copy);

// A single variable number raised by 1, saturated.
int32_t raiseVariable(jint variable);

// Copies count values into the Java array when it holds at least that many;
// false (nothing copied) otherwise.
bool copyToJavaDoubleArray(JNIEnv* env, jdoubleArray array, const std::vector<double>& values,
                           int32_t count);

}  // namespace tabulon
