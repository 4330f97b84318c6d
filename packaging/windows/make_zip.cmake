# Packs the Windows zip so that the same inputs give the same bytes:
#
#   cmake -DINPUTS=zip_inputs.cmake -DARCHIVE=out.zip -DSTAGING=folder
#         -P make_zip.cmake
#
# INPUTS (written by CMakeLists.txt beside it) sets ZIP, STRIP and TOUCH (the
# programs), FOLDER (nobelune-<version>), PROGRAMS (the .exe files), TEXTS,
# SOURCE_DIR and RELEASE_EPOCH (the release date's midnight in seconds).
#
# ARCHIVE holds one folder FOLDER with PROGRAMS (stripped, mode 755) and
# TEXTS (mode 644), in name order, every entry dated SOURCE_DATE_EPOCH
# (source_date_epoch.cmake), with no owner or extra time fields (zip -X). Zip
# stores local time: zip runs in UTC. The archive is written beside ARCHIVE
# and renamed over it, so a failed run leaves the last good zip or none.
# STAGING is emptied and used to lay out the folder.
include(${INPUTS})
include(${CMAKE_CURRENT_LIST_DIR}/../source_date_epoch.cmake)
nobelune_source_date_epoch(${SOURCE_DIR} ${RELEASE_EPOCH})
set(epoch $ENV{SOURCE_DATE_EPOCH})

set(folder ${STAGING}/${FOLDER})
file(REMOVE_RECURSE ${STAGING})
file(MAKE_DIRECTORY ${folder})
set(names)
foreach(program IN LISTS PROGRAMS)
  get_filename_component(name ${program} NAME)
  execute_process(COMMAND ${STRIP} -o ${folder}/${name} ${program} COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD ${folder}/${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND names ${name})
endforeach()
foreach(text IN LISTS TEXTS)
  get_filename_component(name ${text} NAME)
  file(COPY_FILE ${text} ${folder}/${name})
  file(CHMOD ${folder}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND names ${name})
endforeach()
file(CHMOD ${folder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The entries: the folder, then its files in byte order of their names.
list(SORT names COMPARE STRING CASE SENSITIVE)
set(entries ${FOLDER}/)
foreach(name IN LISTS names)
  list(APPEND entries ${FOLDER}/${name})
endforeach()
execute_process(COMMAND ${TOUCH} -h -d @${epoch} ${entries}
  WORKING_DIRECTORY ${STAGING} COMMAND_ERROR_IS_FATAL ANY)

get_filename_component(dist ${ARCHIVE} DIRECTORY)
file(MAKE_DIRECTORY ${dist})
set(partial ${ARCHIVE}.partial)
file(REMOVE ${partial})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC LC_ALL=C
    ${ZIP} -q -X ${partial} ${entries}
  WORKING_DIRECTORY ${STAGING} COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${partial} ${ARCHIVE})
file(SIZE ${ARCHIVE} size)
message(STATUS "${ARCHIVE}: ${size} bytes, files dated ${epoch}")
