# Shared by the scripts that build; sourced, not run.

# build_job_count: how many compiles to run at once. One per CPU this process
# may use, but no more than the available memory holds at 2.5 GB each (the
# largest unity batch takes about that under AddressSanitizer), and at least
# one.
build_job_count() {
  local jobs available_kb fit
  jobs=$(nproc)
  available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)
  if [ -n "${available_kb:-}" ]; then
    fit=$((available_kb / (2500 * 1024)))
    [ "$fit" -ge 1 ] || fit=1
    [ "$fit" -ge "$jobs" ] || jobs=$fit
  fi
  echo "$jobs"
}
