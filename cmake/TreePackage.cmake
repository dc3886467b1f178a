# The documents a Debian package carries, and the package itself (cpack -G DEB).
#
# Both are made from files in the repository: the copyright file from LICENSE,
# in Debian's machine-readable format, and the compressed changelog from
# changelog. Everything compressed is made with gzip -9n, which leaves out
# the name and time, so two builds of one commit give the same bytes.

file(READ ${PROJECT_SOURCE_DIR}/LICENSE tree_license)
if(NOT tree_license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE does not start with 'MIT License' and a copyright line")
endif()
set(tree_copyright_holder "${CMAKE_MATCH_1}")
# In the copyright format, a text goes on with lines that start with a blank,
# and an empty line is written as a lone dot.
string(REPLACE "\n\n" "\n.\n" tree_license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " tree_license_text "${tree_license_text}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/doc/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${tree_copyright_holder}
License: Expat
 ${tree_license_text}
")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/changelog > ${PROJECT_BINARY_DIR}/doc/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(package_documents ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)
if(TREE_INSTALL)
  install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
          DESTINATION ${tree_install_docdir})
endif()

# Within another project, packaging is that project's.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tree programs team <tree-programs@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programs that build search trees and AVL trees from integer lists")
# The description counts the programs, as a word where it is a small number.
get_property(tree_programs GLOBAL PROPERTY TREE_PROGRAMS)
list(LENGTH tree_programs tree_program_count)
set(tree_count_words Two Three Four Five Six Seven Eight Nine Ten Eleven Twelve Thirteen Fourteen Fifteen Sixteen
    Seventeen Eighteen Nineteen Twenty)
math(EXPR tree_count_at "${tree_program_count} - 2")
if(tree_count_at GREATER_EQUAL 0 AND tree_count_at LESS 19)
  list(GET tree_count_words ${tree_count_at} tree_program_count)
endif()
set(CPACK_PACKAGE_DESCRIPTION
    "${tree_program_count} small console programs that read a list of integers from standard
input, put the values into a binary search tree or an AVL tree, measure or
rewrite the tree, and print the result byte for byte: sums over the deepest
level or the leaves of AVL trees ordered by value or by digit sum, trees drawn
sideways, and in-order prefix-sum rewrites of plain search trees.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
