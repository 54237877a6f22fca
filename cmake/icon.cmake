# The program's picture is drawn once, in resources/icon.svg; every PNG of it (the window's,
# the desktop theme's, the Windows icon's) is rendered from that file at build time.
find_program(TOBRIK_RSVG rsvg-convert REQUIRED)
set(TOBRIK_ICON_SVG ${PROJECT_SOURCE_DIR}/resources/icon.svg)

# A rule that renders the picture as a SIZE x SIZE PNG into OUT.
function(tobrik_render_icon out size)
  get_filename_component(dir ${out} DIRECTORY)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${TOBRIK_RSVG} --width=${size} --height=${size} --output=${out} ${TOBRIK_ICON_SVG}
    DEPENDS ${TOBRIK_ICON_SVG}
    COMMENT "Icon ${size}x${size}")
endfunction()
