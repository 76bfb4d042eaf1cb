#!/usr/bin/env bash
# The JVM with the address sanitizer's run-time preloaded, for a sanitized
# build of the library: STATLIB_JAVA is the java launcher, STATLIB_LIBASAN
# the run-time. A sanitizer report ends the JVM with status 1.
export LD_PRELOAD=$STATLIB_LIBASAN
export ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:exitcode=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
exec "$STATLIB_JAVA" "$@"
