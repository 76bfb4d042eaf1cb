// entry_points.cpp: the library's 20 Java native methods. Each copies the
// host's arguments (variable numbers raised by 1, case flags as passed),
// refuses a call whose arguments cannot be used (status 2, the cause in its
// log), calls its operation, copies regression results back, and lets no
// C++ exception or Java exception escape. The library keeps the state of
// the call under way (its open files, the session on its data file) in
// process-wide variables, so each entry runs whole under one process-wide
// lock: calls from several host threads at once run one after another. The declarations come from the
// header that javac generates from the host class, so a signature that
// drifts from the host's fails to compile.
#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "com_pelkor_statistics_StatisticsNative.h"
#include "java_copy.h"
#include "operations.h"
#include "output.h"

namespace tabulon {
namespace {

// The copies one call makes; they live until the entry returns.
class HostCall {
 public:
  // Both names are tried before either is judged. When both are null the log gives the data file
  // as the cause, since the first cause is the one kept.
  HostCall(JNIEnv* env, jstring dataFile, jstring tag) : env_(env) {
    hasDataFile_ = copyJavaString(env, dataFile, dataFile_);
    hasTag_ = copyJavaString(env, tag, tag_);
    if (!hasDataFile_) unusable(" The data file's name is null.");
    if (!hasTag_) unusable(" The tag is null.");
  }

  // Null when the host passed no name, so that a refusal can still be reported without one. The
  // pointer is valid as long as this object.
  const char* dataFile() const { return hasDataFile_ ? dataFile_.c_str() : nullptr; }
  const char* tag() const { return hasTag_ ? tag_.c_str() : nullptr; }
  bool usable() const { return cause_.empty(); }

  // The first `count` entries of the array plus the offset; a null array or a
  // count outside 0..length makes the call unusable, the array named by the
  // host's argument name.
  std::span<int32_t> list(jintArray array, jint count, int offset, const char* name) {
    // A new vector for each call of list(). The deque does not move its elements when it grows at
    // the end, so spans handed out earlier stay valid.
    std::vector<int32_t>& copy = lists_.emplace_back();
    std::string cause;
    // The null test comes first, so a null array is refused even with a count of 0. The whole
    // array is copied and raised by the offset, not just the first count entries; its length then
    // bounds the count. With 5 elements, counts 0 to 5 pass and 6 is refused.
    if (!copyJavaIntArray(env_, array, offset, copy))
      cause = std::string(" The array ") + name + " is null.";
    else if (count < 0)
      cause = " The count " + std::to_string(count) + " of " + name + " is negative.";
    else if (std::size_t(count) > copy.size())
      cause = " The count " + std::to_string(count) + " of " + name + " is beyond its " +
              std::to_string(copy.size()) + " elements.";
    if (!cause.empty()) {
      unusable(cause);
      // The empty span only lets the entry reach its usable() check; the recorded cause keeps it
      // from reaching an operation.
      return {};
    }
    // The operation gets a writable view of the copy, so whatever it does to the list leaves the
    // host's array as it was.
    return {copy.data(), std::size_t(count)};
  }

  // The offset is 0 because these are flags, not variable numbers. The size comes from the span,
  // so a refused array gives a selection of 0 cases and never a count without data behind it.
  CaseSelection cases(jintArray array, jint count) {
    const std::span<int32_t> flags = list(array, count, 0, "cases");
    return {int32_t(flags.size()), flags.data()};
  }

  // An option text; null when the host left it out.
  const char* option(jstring text) {
    // Held in a deque for the same reason as the lists: a short string can keep its characters
    // inside the object, so moving it would invalidate the pointer returned for an earlier option.
    std::string& copy = texts_.emplace_back();
    // A missing option does not make the call unusable; the null goes on to the operation.
    return copyJavaString(env_, text, copy) ? copy.c_str() : nullptr;
  }

  // The refusal of an unusable call, with the status line where the call
  // reports one (every call but the four missing-data ones).
  void refuse(bool statusLine = true) const {
    // The names may be null here, since a missing name is itself a cause of refusal.
    refusedOperation(dataFile(), tag(), cause_, statusLine);
  }

 private:
  void unusable(const std::string& cause) {
    // Keeps the first cause only, so the order in which an entry reads its arguments decides which
    // problem the log names.
    if (cause_.empty()) cause_ = cause;
  }

  // Belongs to the thread that made the call, so a HostCall must not outlive its entry or be
  // handed to another thread.
  JNIEnv* env_;
  std::string dataFile_, tag_;
  bool hasDataFile_ = false, hasTag_ = false;
  std::string cause_;  // why the call cannot be made; empty when it can
  // One element for each list read, in the order of reading; the spans given to operations point
  // into these.
  std::deque<std::vector<int32_t>> lists_;
  std::deque<std::string> texts_;
};

// Held by every entry for its whole run, the host's arguments read and the
// results copied back included.
std::mutex callLock;

// Runs the body of an entry under the lock and turns C++ exceptions into a console message. An
// exception that crossed into the Java virtual machine would be undefined behavior; noexcept makes
// one that got past the handlers end the process instead.
template <class Body>
void guarded(JNIEnv* env, Body body) noexcept {
  // Taken before the try block and released at the end of the function, so the messages below and
  // the clearing of the Java exception are covered too. The mutex is not recursive: a body that
  // entered another native method on the same thread would lock it twice.
  const std::lock_guard<std::mutex> hold(callLock);
  try {
    body();
  } catch (const std::bad_alloc&) {
    printConsole("%s", " Not enough memory!\n");
  } catch (...) {
    printConsole("%s", " The statistics library stopped on an internal error.\n");
  }
  // Reached after a normal end and after a caught C++ exception alike. A Java exception left
  // pending by a JNI call would otherwise be thrown in the host as soon as the entry returned.
  if (env->ExceptionCheck()) env->ExceptionClear();
}

// How many values both host arrays hold: the shorter's length, 0 when
// either is null.
int64_t arrayRoom(JNIEnv* env, jdoubleArray predicted, jdoubleArray residuals) {
  // Tested first because GetArrayLength must not be given a null array.
  if (predicted == nullptr || residuals == nullptr) return 0;
  // Lengths of 100 and 80 give a room of 80, so an index valid for one array is valid for the
  // other.
  return std::min(env->GetArrayLength(predicted), env->GetArrayLength(residuals));
}

// The fitted values and residuals into the host's arrays, when both hold
// them all; an operation whose arrays are too short has said so in its log
// and status (checkArrayRoom), and neither array is touched.
void copyResults(JNIEnv* env, jdoubleArray predicted, jdoubleArray residuals,
                 const RegressionOutput& output) {
  // Both arrays are written or neither: with a room of 80 and a count of 100 nothing is copied,
  // and a count of 0 leaves them alone as well.
  if (output.count <= 0 || output.room < output.count) return;
  copyToJavaDoubleArray(env, predicted, output.predicted, output.count);
  copyToJavaDoubleArray(env, residuals, output.residuals, output.count);
}

}  // namespace
}  // namespace tabulon

using namespace tabulon;

// Pastes the method name onto the prefix by which the virtual machine looks up native methods.
// Package, class and method are all part of the symbol, so renaming any of them in the host needs
// the same change here.
#define ENTRY(name) JNIEXPORT void JNICALL Java_com_pelkor_statistics_StatisticsNative_##name

extern "C" {

// Shows the pattern of the entries that take a list: read every argument, check once, then call
// the operation. After the check nVars equals the size of the list; it can be 0, which is not
// refused here.
ENTRY(doDescriptive)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint nVars,
                     jintArray vars, jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto list = call.list(vars, nVars, 1, "vars");
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    descriptiveOperation(call.dataFile(), call.tag(), selection, nVars, list);
  });
}

// The option is handed on as the host passed it, with no check here.
ENTRY(doFrequency)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint nVars,
                   jintArray vars, jint option, jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto list = call.list(vars, nVars, 1, "vars");
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    frequencyOperation(call.dataFile(), call.tag(), selection, nVars, list, option);
  });
}

// A single variable number is raised on its own and takes no part in the usable() check, which
// covers the names, the arrays and their counts.
ENTRY(doOneSample)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint var,
                   jdouble testValue, jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    // Raised only after the check, so a refused call never gets this far.
    oneSampleOperation(call.dataFile(), call.tag(), selection, raiseVariable(var), testValue);
  });
}

ENTRY(doPairedSample)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint firstVar,
                      jint secondVar, jdouble testValue, jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    // The pair lives on the stack of the body, which is enough because the operation runs to its
    // end before the body returns. The order, first then second, is what tells the operation which
    // is which.
    int32_t pair[2] = {raiseVariable(firstVar), raiseVariable(secondVar)};
    pairedSampleOperation(call.dataFile(), call.tag(), selection, pair, testValue);
  });
}

ENTRY(doIndependentSample)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint testVar,
                           jint groupVar, jdouble testValue, jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    // The tested variable goes first and the grouping variable second; swapping them would still
    // compile.
    int32_t pair[2] = {raiseVariable(testVar), raiseVariable(groupVar)};
    independentSampleOperation(call.dataFile(), call.tag(), selection, pair, testValue);
  });
}

ENTRY(doMatchedSample)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint var,
                       jint groupVar, jdouble testValue, jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    // Same layout as for independent samples: the measured variable, then the grouping one.
    int32_t pair[2] = {raiseVariable(var), raiseVariable(groupVar)};
    matchedSampleOperation(call.dataFile(), call.tag(), selection, pair, testValue);
  });
}

ENTRY(doCrosstabTwo)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint rowVar,
                     jint colVar, jint displayFlags, jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    // Row variable first, column variable second. The display flags are not variable numbers and
    // are passed unraised.
    int32_t list[2] = {raiseVariable(rowVar), raiseVariable(colVar)};
    crosstabTwoOperation(call.dataFile(), call.tag(), selection, list, displayFlags);
  });
}

ENTRY(doCrosstabThree)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint rowVar,
                       jint colVar, jint controlVar, jint displayFlags, jint nCases,
                       jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    // The control variable comes last, after the row and column, so the first two slots match the
    // two-way table.
    int32_t list[3] = {raiseVariable(rowVar), raiseVariable(colVar), raiseVariable(controlVar)};
    crosstabThreeOperation(call.dataFile(), call.tag(), selection, list, displayFlags);
  });
}

ENTRY(doAnovaOne)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint dependent,
                  jint factor, jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    // The dependent variable leads and the factor follows.
    int32_t list[2] = {raiseVariable(dependent), raiseVariable(factor)};
    anovaOneOperation(call.dataFile(), call.tag(), selection, list);
  });
}

ENTRY(doAnovaTwo)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint dependent,
                  jint factor1, jint factor2, jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    // Extends the one-way layout: the dependent variable, then the two factors in the host's
    // order.
    int32_t list[3] = {raiseVariable(dependent), raiseVariable(factor1), raiseVariable(factor2)};
    anovaTwoOperation(call.dataFile(), call.tag(), selection, list);
  });
}

ENTRY(doAnovaGLM)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint dependent,
                  jint nFactors, jintArray factors, jint nCovariates, jintArray covariates,
                  jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    // Factors are read before covariates, so when both arrays are bad the log names the factors.
    const auto factorList = call.list(factors, nFactors, 1, "factors");
    // A model without covariates still needs an array here: a count of 0 with an empty array
    // passes, a null array is refused.
    const auto covariateList = call.list(covariates, nCovariates, 1, "covariates");
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    anovaGlmOperation(call.dataFile(), call.tag(), selection, raiseVariable(dependent), nFactors,
                      factorList, nCovariates, covariateList);
  });
}

ENTRY(doFactorAnalysis)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint nVars,
                        jintArray vars, jstring rotation, jstring initialMethod,
                        jstring dataProcess, jboolean scores, jstring sort, jdouble cutoff,
                        jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto list = call.list(vars, nVars, 1, "vars");
    // The four texts are read in turn and used together later, which relies on each pointer
    // staying valid while further options are added. Any of them may be null.
    const char* rotationText = call.option(rotation);
    const char* initialText = call.option(initialMethod);
    const char* processText = call.option(dataProcess);
    const char* sortText = call.option(sort);
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    // A jboolean is an 8-bit integer, so it is compared with JNI_FALSE to get a proper bool: any
    // nonzero value counts as true.
    factorAnalysisOperation(call.dataFile(), call.tag(), selection, nVars, list, rotationText,
                            initialText, processText, scores != JNI_FALSE, sortText, cutoff);
  });
}

ENTRY(doCorrelation)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint nVars,
                     jintArray vars, jstring missingMode, jstring matrixKind, jboolean alpha,
                     jboolean writeMatrix, jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto list = call.list(vars, nVars, 1, "vars");
    // Mode and kind may be null and are not checked here; only the list, the cases and the names
    // can cause a refusal.
    const char* modeText = call.option(missingMode);
    const char* kindText = call.option(matrixKind);
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    correlationOperation(call.dataFile(), call.tag(), selection, nVars, list, modeText, kindText,
                         alpha != JNI_FALSE, writeMatrix != JNI_FALSE);
  });
}

ENTRY(doRegression)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint dependent,
                    jint nPredictors, jintArray predictors, jboolean returnArrays,
                    jdoubleArray predicted, jdoubleArray residuals, jint mode, jint nCases,
                    jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto list = call.list(predictors, nPredictors, 1, "predictors");
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    RegressionOutput output;
    // Measured before the operation runs, so that the operation knows how many values the host can
    // take. Without returnArrays the arrays are not looked at, and may be null.
    if (returnArrays != JNI_FALSE) output.room = arrayRoom(env, predicted, residuals);
    regressionOperation(call.dataFile(), call.tag(), selection, raiseVariable(dependent),
                        nPredictors, list, mode, output);
    // Copied only after the operation has returned, from the buffers it left in output.
    if (returnArrays != JNI_FALSE) copyResults(env, predicted, residuals, output);
  });
}

ENTRY(doRegressionStep)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint dependent,
                        jint nPredictors, jintArray predictors, jboolean forward, jdouble fLevel,
                        jboolean returnArrays, jdoubleArray predicted, jdoubleArray residuals,
                        jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto list = call.list(predictors, nPredictors, 1, "predictors");
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    RegressionOutput output;
    // The same handshake as in the plain regression: the room goes in, the count and the values
    // come out, and copyResults compares the two.
    if (returnArrays != JNI_FALSE) output.room = arrayRoom(env, predicted, residuals);
    regressionStepOperation(call.dataFile(), call.tag(), selection, raiseVariable(dependent),
                            nPredictors, list, forward != JNI_FALSE, fLevel, output);
    // Skipped when the host asked for no arrays, even if it passed some.
    if (returnArrays != JNI_FALSE) copyResults(env, predicted, residuals, output);
  });
}

ENTRY(doNonparametric)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint nVars,
                       jintArray vars, jint groupVar, jstring missingMode, jint tests,
                       jint nCases, jintArray cases) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto list = call.list(vars, nVars, 1, "vars");
    // The only text of this call; a null mode is passed on, not refused.
    const char* modeText = call.option(missingMode);
    const auto selection = call.cases(cases, nCases);
    if (!call.usable()) return call.refuse();
    nonparametricOperation(call.dataFile(), call.tag(), selection, nVars, list,
                           raiseVariable(groupVar), modeText, tests);
  });
}

ENTRY(doMissingDiagnosis)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint nVars,
                          jintArray vars) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto list = call.list(vars, nVars, 1, "vars");
    // False leaves out the status line, as this call does not report one. There are also no case
    // flags to read, so the operation gets no selection.
    if (!call.usable()) return call.refuse(false);
    missingDiagnosisOperation(call.dataFile(), call.tag(), nVars, list);
  });
}

ENTRY(doMissingMean)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint nVars,
                     jintArray vars, jint groupVar) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto list = call.list(vars, nVars, 1, "vars");
    if (!call.usable()) return call.refuse(false);
    // The grouping variable is raised like the listed ones, but separately, since it is not part
    // of the array.
    missingMeanOperation(call.dataFile(), call.tag(), nVars, list, raiseVariable(groupVar));
  });
}

ENTRY(doMissingRegression)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint dependent,
                           jint nPredictors, jintArray predictors, jint option, jdouble value,
                           jdoubleArray predicted, jdoubleArray residuals) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto list = call.list(predictors, nPredictors, 1, "predictors");
    if (!call.usable()) return call.refuse(false);
    RegressionOutput output;
    // There is no returnArrays switch here, so the room is always measured. Null arrays give a
    // room of 0, and copyResults then leaves them untouched whatever the count.
    output.room = arrayRoom(env, predicted, residuals);
    missingRegressionOperation(call.dataFile(), call.tag(), raiseVariable(dependent),
                               nPredictors, list, option, value, output);
    copyResults(env, predicted, residuals, output);
  });
}

ENTRY(doMissingEM)(JNIEnv* env, jobject, jstring dataFile, jstring tag, jint nVars,
                   jintArray vars, jboolean writeMatrix) {
  guarded(env, [&] {
    HostCall call(env, dataFile, tag);
    const auto list = call.list(vars, nVars, 1, "vars");
    if (!call.usable()) return call.refuse(false);
    // Takes no selection and returns nothing through host arrays, so no copying follows the
    // operation.
    missingEmOperation(call.dataFile(), call.tag(), nVars, list, writeMatrix != JNI_FALSE);
  });
}

}  // extern "C"
