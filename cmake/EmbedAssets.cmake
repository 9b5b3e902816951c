# halyx_embed_assets(TARGET <lib> DIR <folder> SYMBOL <name> [DEPENDS <file-or-target>...])
#
# Builds the static library <lib> (halyx_<x>, linked as halyx::<x>) from a
# source that the embed_assets tool generates from every file under <folder>:
# the library defines `const shell::AssetTable& <name>()` (<name> may be
# qualified, such as app::frontend_assets; declare it in a header of your
# own) and links halyx::shell.
#
# The source is made again when a file under <folder> changes, and when a file
# or target in DEPENDS does. A folder that another build step fills (the
# front-end build) is best tied in by DEPENDS on the stamp file that step names
# as its OUTPUT: the folder's contents are only listed at configure time and
# again at the start of each build, so files that appear during a build are
# noticed through the stamp, not through the listing.
include_guard(GLOBAL)

pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)

add_executable(halyx_embed_assets_tool ${CMAKE_CURRENT_LIST_DIR}/../tools/embed_assets.cpp)
target_link_libraries(halyx_embed_assets_tool PRIVATE PkgConfig::BROTLIENC PkgConfig::SODIUM)
set_target_properties(halyx_embed_assets_tool PROPERTIES OUTPUT_NAME embed_assets)

function(halyx_embed_assets)
  cmake_parse_arguments(EMBED "" "TARGET;DIR;SYMBOL" "DEPENDS" ${ARGN})
  foreach(required TARGET DIR SYMBOL)
    if(NOT EMBED_${required})
      message(FATAL_ERROR "halyx_embed_assets: ${required} is missing")
    endif()
  endforeach()
  if(EMBED_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "halyx_embed_assets: unknown arguments ${EMBED_UNPARSED_ARGUMENTS}")
  endif()

  get_filename_component(folder "${EMBED_DIR}" ABSOLUTE)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${EMBED_TARGET}.cpp")
  add_custom_command(
    OUTPUT "${source}"
    COMMAND halyx_embed_assets_tool "${folder}" "${source}" "${EMBED_SYMBOL}"
    DEPENDS halyx_embed_assets_tool ${files} ${EMBED_DEPENDS}
    COMMENT "Embedding ${folder} as ${EMBED_SYMBOL}"
    VERBATIM)

  add_library(${EMBED_TARGET} STATIC "${source}")
  string(REGEX REPLACE "^halyx_" "halyx::" alias ${EMBED_TARGET})
  add_library(${alias} ALIAS ${EMBED_TARGET})
  target_link_libraries(${EMBED_TARGET} PUBLIC halyx::shell)
endfunction()
