# The product's icon: drawn once as data/icons/app.quenmarlo.agent.svg and
# made at build time, by the render_icon tool with GdkPixbuf's SVG loader
# (librsvg2-common), into the PNGs of an hicolor icon theme under
# ${HALYX_ICON_THEME_DIR} and a source holding the same drawings as raw RGBA.
#
# halyx_product_icon(<target>) compiles that source into <target> (it
# defines shell::product_icon_images()) and installs the SVG and the PNGs as
# the theme icon ${HALYX_ICON_NAME}, in the install component "icons". Call
# it in the folder that defines <target>: a custom command only serves
# targets of its own folder.
include_guard(GLOBAL)

pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)

set(HALYX_ICON_NAME app.quenmarlo.agent)
set(HALYX_ICON_SVG ${PROJECT_SOURCE_DIR}/data/icons/${HALYX_ICON_NAME}.svg)
# The tray's four sizes.
set(HALYX_ICON_SIZES 16 20 24 32)
set(HALYX_ICON_THEME_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)

add_executable(halyx_render_icon_tool ${CMAKE_CURRENT_LIST_DIR}/../tools/render_icon.cpp)
target_link_libraries(halyx_render_icon_tool PRIVATE PkgConfig::GDK_PIXBUF)
set_target_properties(halyx_render_icon_tool PROPERTIES OUTPUT_NAME render_icon)

function(halyx_product_icon target)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/product_icon_images.cpp)
  set(pngs "")
  foreach(size IN LISTS HALYX_ICON_SIZES)
    list(APPEND pngs ${HALYX_ICON_THEME_DIR}/${size}x${size}/apps/${HALYX_ICON_NAME}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${source} ${pngs}
    COMMAND halyx_render_icon_tool ${HALYX_ICON_SVG} ${HALYX_ICON_NAME} ${HALYX_ICON_THEME_DIR}
            ${source} ${HALYX_ICON_SIZES}
    DEPENDS halyx_render_icon_tool ${HALYX_ICON_SVG}
    COMMENT "Drawing the product icon"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})

  install(FILES ${HALYX_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT icons)
  foreach(size IN LISTS HALYX_ICON_SIZES)
    install(FILES ${HALYX_ICON_THEME_DIR}/${size}x${size}/apps/${HALYX_ICON_NAME}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT icons)
  endforeach()
endfunction()
