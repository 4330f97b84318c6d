# Read by cpack before it packs: CPack's DEB generator dates every member of
# the .deb and of its archives SOURCE_DATE_EPOCH, which this sets when the
# caller has not.
include(${CPACK_NOBELUNE_PACKAGING_DIR}/source_date_epoch.cmake)
nobelune_source_date_epoch(${CPACK_NOBELUNE_SOURCE_DIR} ${CPACK_NOBELUNE_RELEASE_EPOCH})
