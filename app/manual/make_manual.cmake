# Writes a manual page from a program's own --help, so the page lists exactly the options
# the program has:
#   cmake -DPROGRAM=path -DNAME=velmora-cli -DSUMMARY=text -DSEE_ALSO=text
#         -DVERSION=1.1.0 -DOUTPUT=velmora-cli.1 -P make_manual.cmake
# No display: --help must not need one.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=QT_QPA_PLATFORM --unset=DISPLAY
                        --unset=WAYLAND_DISPLAY ${PROGRAM} --help
    OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help ended with ${status}")
endif()

# roff: backslashes and minus signs are escaped, and no line may start with a control
# character.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REGEX REPLACE "\n+$" "" help "${help}")
string(TOUPPER "${NAME}" title)
string(REPLACE "-" "\\-" name "${NAME}")

file(WRITE ${OUTPUT}
".\\\" Made from the output of ${NAME} --help when the program is built.\n"
".TH ${title} 1 \"\" \"velmora ${VERSION}\" \"Команды пользователя\"\n"
".SH ИМЯ\n"
"${name} \\- ${SUMMARY}\n"
".SH ОПИСАНИЕ\n"
".nf\n"
"${help}\n"
".fi\n"
".SH СМ. ТАКЖЕ\n"
"${SEE_ALSO}\n")
