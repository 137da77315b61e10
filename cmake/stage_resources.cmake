# Stages the read-only resource tree and the demo projects beside the binary
# (the development layout). A tree that does not exist yet is skipped, so a
# checkout without resources still builds. file(COPY) keeps permission bits
# and times and skips files that are already up to date.
foreach(tree gmt_mapstead demo_projects)
  if(EXISTS "${SOURCE}/${tree}")
    file(COPY "${SOURCE}/${tree}" DESTINATION "${DESTINATION}")
  endif()
endforeach()
