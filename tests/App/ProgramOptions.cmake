# Bad command lines of the app program (PROGRAM): each row's arguments
# (split at commas) must end the run with status 2 before the app starts,
# and standard error must be "error: " and the row's message, then, for a
# bad option, the pointer to --help. WORK is a scratch folder. Then --help
# names each option's value once, as the app names it.
cmake_policy(SET CMP0007 NEW)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/a-folder")
file(WRITE "${WORK}/quit.events" "quit\n")

set(hint "Run with --help for the options.")
set(start_time "--start-time takes whole seconds since 1970, from 0 to 253402300799 (the end of the year 9999)")
set(rows
  "--events,${WORK}/a-folder|cannot read the events file '${WORK}/a-folder': it is a folder"
  "--events,${WORK}/nope.events|cannot read the events file '${WORK}/nope.events': there is no such file"
  "--events,${WORK}/quit.events,--clock,sytem|--clock takes manual or system, not 'sytem'|${hint}"
  "--events,${WORK}/quit.events,--start-time,99999999999999999999|${start_time}, not '99999999999999999999'|${hint}"
  "--events,${WORK}/quit.events,--ca-file,/nope|--ca-file takes a file it can read, not '/nope': there is no such file|${hint}")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 arguments)
  string(REPLACE "," ";" arguments "${arguments}")
  list(GET parts 1 expected)
  set(expected "error: ${expected}\n")
  list(LENGTH parts count)
  if(count GREATER 2)
    list(GET parts 2 second)
    string(APPEND expected "${second}\n")
  endif()
  execute_process(
    COMMAND "${PROGRAM}" --data "${WORK}/data" --quiet ${arguments}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT status EQUAL 2)
    message(SEND_ERROR "${PROGRAM} ${arguments}: status ${status}, not 2:\n${err}")
  endif()
  if(NOT err STREQUAL expected)
    message(SEND_ERROR "${PROGRAM} ${arguments}: standard error is not\n${expected}but\n${err}")
  endif()
endforeach()

execute_process(COMMAND "${PROGRAM}" --help RESULT_VARIABLE status OUTPUT_VARIABLE help)
foreach(shown "\n  --map-host FROM=TO " "\n  --ca-file FILE " "\n  --clock manual|system=manual")
  string(FIND "${help}" "${shown}" found)
  if(found EQUAL -1)
    message(SEND_ERROR "--help does not show '${shown}':\n${help}")
  endif()
endforeach()
foreach(not_shown "FROM=TO:" "FILE:" "{manual,system}")
  string(FIND "${help}" "${not_shown}" found)
  if(NOT found EQUAL -1)
    message(SEND_ERROR "--help shows '${not_shown}':\n${help}")
  endif()
endforeach()
