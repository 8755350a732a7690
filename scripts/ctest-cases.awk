# Reads the log of a CTest run whose tests are GoogleTest suites and prints
# two lines: "reran <names>", the tests that passed only on their rerun, and
# "failed <names>", those that failed on their last run. A test is named by
# the cases that failed in it (a case that started and never ended crashed
# or timed out), or by its own name when the output named no case, as when a
# sanitizer fails the program after its last case.
function note(c) {
  sub(/,$/, "", c)
  if (index(" " cases[current] " ", " " c " ") == 0)
    cases[current] = cases[current] (cases[current] == "" ? "" : " ") c
}
function settle() {
  if (current != "" && running != "") note(running)
  running = ""
}
function named(test) { return cases[test] == "" ? test : cases[test] }
/Test +#[0-9]+: / {
  settle()
  name = $0; sub(/^.*Test +#[0-9]+: /, "", name); sub(/ .*$/, "", name)
  current = ""
  if ($0 ~ /\*\*\*/) {
    if (!(name in cases)) cases[name] = ""
    last[name] = "failed"; current = name
  } else if ($0 ~ / Passed /) {
    if (name in cases) last[name] = "reran"
  }
  next
}
current != "" && /^\[ RUN      \] / { running = $4; next }
current != "" && /^\[       OK \] / { running = ""; next }
current != "" && /^\[  FAILED  \] [^ ]+\.[^ ]+/ { note($4); running = ""; next }
END {
  settle()
  for (test in last) list[last[test]] = list[last[test]] " " named(test)
  print "reran" list["reran"]
  print "failed" list["failed"]
}
