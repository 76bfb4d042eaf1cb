# driver: ThreadsDriver
# Calls from two and then four Java threads at once: every call completes
# with its own status line, each call's listing and XML result equal those
# of the same call made alone (the first round), the times of the banners
# aside; every XML file is well-formed (java_host.sh parses them all).
# Sourced by java_host.sh.
count console.txt "Descriptive Operation Done" 48
lacks console.txt "Return Value"
lacks console.txt "Memory allocation error"
mask() { sed -E 's/^(KOV 6\.1       ).{24}$/\1#/' "$1"; }
for first in regression_t2a0 survey7_t2b0 regression_t4a0 survey7_t4b0 survey7_t4c0 design_t4d0; do
  stem=${first%0}
  for ext in out xml; do [[ -s $first.$ext ]] || fail "$first.$ext is empty"; done
  for round in $(seq 1 7); do
    for ext in out xml; do
      [[ "$(mask "$stem$round.$ext")" == "$(mask "$first.$ext")" ]] ||
        fail "$stem$round.$ext differs from $first.$ext: $(diff <(mask "$stem$round.$ext") <(mask "$first.$ext") | head)"
    done
  done
done
