cmake_minimum_required(VERSION 3.25)
# Installs the build into PREFIX and checks what a desktop needs to show the program: the
# program, its desktop entry, its AppStream metadata and its icon at every freedesktop size and
# as SVG, all named by the application's id and naming one another consistently, and the manual
# page in English and in Chinese where man finds each.
set(id io.github.pagewick.Pagewick)
file(REMOVE_RECURSE "${PREFIX}")

# Building the program alone makes everything the install step copies: the generated files
# are removed and only the program's target is built again.
file(REMOVE_RECURSE "${BUILD_DIR}/app/qt/icons" "${BUILD_DIR}/app/qt/pagewick.1.gz"
                            "${BUILD_DIR}/app/qt/zh_CN" "${BUILD_DIR}/debian")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target pagewick
                RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "building the program failed: ${result}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(program "${PREFIX}/bin/pagewick")
set(entry "${PREFIX}/share/applications/${id}.desktop")
set(metainfo "${PREFIX}/share/metainfo/${id}.metainfo.xml")
set(svg "${PREFIX}/share/icons/hicolor/scalable/apps/${id}.svg")
set(manual "${PREFIX}/share/man/man1/pagewick.1.gz")
set(manual_zh_CN "${PREFIX}/share/man/zh_CN/man1/pagewick.1.gz")
foreach(file IN ITEMS "${program}" "${entry}" "${metainfo}" "${svg}" "${manual}" "${manual_zh_CN}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# Each PNG: width and height of its folder, 8 bits, colour type 6 (RGBA).
foreach(size 16 22 24 32 48 64 128 256)
  set(icon "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${id}.png")
  if(NOT EXISTS "${icon}")
    message(FATAL_ERROR "not installed: ${icon}")
  endif()
  file(READ "${icon}" header OFFSET 16 LIMIT 10 HEX)
  string(SUBSTRING "${header}" 0 8 width)
  string(SUBSTRING "${header}" 8 8 height)
  string(SUBSTRING "${header}" 16 4 depth_and_colour)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT width EQUAL size OR NOT height EQUAL size OR NOT depth_and_colour STREQUAL "0806")
    message(FATAL_ERROR "${icon} is not ${size} x ${size} RGBA: ${header}")
  endif()
endforeach()
file(READ "${svg}" drawing)
if(NOT drawing MATCHES "<svg [^>]*viewBox=\"0 0 32 32\"")
  message(FATAL_ERROR "the scalable icon is no SVG drawing: ${svg}")
endif()

# Each manual page is the one of its language: its title line names the section in it.
foreach(page IN ITEMS "${manual}|User Commands" "${manual_zh_CN}|用户命令")
  string(REPLACE "|" ";" page "${page}")
  list(GET page 0 file)
  list(GET page 1 section)
  execute_process(COMMAND gzip -dc "${file}" OUTPUT_VARIABLE text RESULT_VARIABLE result)
  string(FIND "${text}" "\"${section}\"" at)
  if(result OR at EQUAL -1)
    message(FATAL_ERROR "${file} is not the manual page titled '${section}'")
  endif()
endforeach()

file(STRINGS "${entry}" entry_lines ENCODING UTF-8)
foreach(line IN ITEMS "[Desktop Entry]" "Type=Application" "Name=Pagewick" "Exec=pagewick"
                      "Icon=${id}" "Comment=一键操作，输入小说名字下载即可。")
  if(NOT line IN_LIST entry_lines)
    message(FATAL_ERROR "the desktop entry lacks '${line}'")
  endif()
endforeach()

file(READ "${metainfo}" meta ENCODING UTF-8)
foreach(part IN ITEMS "<id>${id}</id>" "<name>Pagewick</name>"
                      "<summary>一键操作，输入小说名字下载即可。</summary>"
                      "<p>主要是飞库网跟笔下文学网两个网站</p>" "<release version=\"1.0.0.0\""
                      "<launchable type=\"desktop-id\">${id}.desktop</launchable>"
                      "<icon type=\"stock\">${id}</icon>" "<binary>pagewick</binary>")
  string(FIND "${meta}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the metadata lacks '${part}'")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
