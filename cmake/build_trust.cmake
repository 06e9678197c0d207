# What a build trusts beyond the public roots: a server certificate for 127.0.0.1 (the web view), an
# extra root (the update downloader) and the key that signs release statements.
#
# The demo's trust (its files in demo/certs, private halves included) goes only into builds that ask
# for it on their own command line: -DZELVO_DEMO_TRUST=ON fills the three settings with the demo's
# files, -DZELVO_DEMO_TRUST=OFF takes the demo's values out again. The switch itself is not kept in
# the cache, so no later configure asks for it by accident; and a Release build refuses to configure
# with any of the demo's keys or certificates, however they came into the cache.

set(_zelvo_doc_ZELVO_TRUSTED_DEV_CERT
    "Server certificate the web view trusts for 127.0.0.1 (demo/test builds only; empty for release)")
set(_zelvo_doc_ZELVO_EXTRA_ROOT_CA
    "Extra root added to the update downloader's built-in roots (demo/test builds only; empty for release)")
set(_zelvo_doc_ZELVO_UPDATE_PUBLIC_KEY "Base64 of the Ed25519 public key that signs release statements")
set(ZELVO_TRUSTED_DEV_CERT "" CACHE FILEPATH "${_zelvo_doc_ZELVO_TRUSTED_DEV_CERT}")
set(ZELVO_EXTRA_ROOT_CA "" CACHE FILEPATH "${_zelvo_doc_ZELVO_EXTRA_ROOT_CA}")
set(ZELVO_UPDATE_PUBLIC_KEY "" CACHE STRING "${_zelvo_doc_ZELVO_UPDATE_PUBLIC_KEY}")

set(_zelvo_demo_certs "${CMAKE_CURRENT_SOURCE_DIR}/demo/certs")
file(READ "${_zelvo_demo_certs}/update-signing-key.pub.b64" _zelvo_demo_update_key)
string(STRIP "${_zelvo_demo_update_key}" _zelvo_demo_update_key)

# The Base64 body of a PEM file's blocks, without line breaks or armour: a copy of the same
# certificate elsewhere, with other line endings or inside a bundle, still contains it.
function(zelvo_pem_body out_var path)
  file(STRINGS "${path}" _lines)
  set(_body "")
  foreach(_line IN LISTS _lines)
    string(STRIP "${_line}" _line)
    if(NOT _line MATCHES "^-----")
      string(APPEND _body "${_line}")
    endif()
  endforeach()
  set(${out_var} "${_body}" PARENT_SCOPE)
endfunction()

# Which demo file a trust setting's file carries (empty when none).
function(zelvo_demo_file_in out_var path)
  set(${out_var} "" PARENT_SCOPE)
  if(NOT path OR NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    return()
  endif()
  zelvo_pem_body(_carried "${path}")
  file(GLOB _demo_pems "${_zelvo_demo_certs}/*.pem")
  foreach(_demo_pem IN LISTS _demo_pems)
    zelvo_pem_body(_demo_body "${_demo_pem}")
    if(_demo_body)
      string(FIND "${_carried}" "${_demo_body}" _at)
      if(NOT _at EQUAL -1)
        get_filename_component(_name "${_demo_pem}" NAME)
        set(${out_var} "${_name}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

string(TOUPPER "${CMAKE_BUILD_TYPE}" _zelvo_build_type)
if(_zelvo_build_type STREQUAL "RELEASE" OR _zelvo_build_type STREQUAL "MINSIZEREL")
  set(_zelvo_release_build TRUE)
else()
  set(_zelvo_release_build FALSE)
endif()

if(DEFINED ZELVO_DEMO_TRUST)
  if(ZELVO_DEMO_TRUST)
    if(_zelvo_release_build)
      unset(ZELVO_DEMO_TRUST CACHE)
      message(FATAL_ERROR "ZELVO_DEMO_TRUST=ON is for demo and test builds; a ${CMAKE_BUILD_TYPE} build "
                          "never trusts the demo's keys and certificates")
    endif()
    set(ZELVO_TRUSTED_DEV_CERT "${_zelvo_demo_certs}/server.pem" CACHE FILEPATH
        "${_zelvo_doc_ZELVO_TRUSTED_DEV_CERT}" FORCE)
    set(ZELVO_EXTRA_ROOT_CA "${_zelvo_demo_certs}/test-ca.pem" CACHE FILEPATH "${_zelvo_doc_ZELVO_EXTRA_ROOT_CA}" FORCE)
    set(ZELVO_UPDATE_PUBLIC_KEY "${_zelvo_demo_update_key}" CACHE STRING "${_zelvo_doc_ZELVO_UPDATE_PUBLIC_KEY}" FORCE)
  else()
    foreach(_setting ZELVO_TRUSTED_DEV_CERT ZELVO_EXTRA_ROOT_CA)
      zelvo_demo_file_in(_demo_file "${${_setting}}")
      if(_demo_file)
        set(${_setting} "" CACHE FILEPATH "${_zelvo_doc_${_setting}}" FORCE)
      endif()
    endforeach()
    string(STRIP "${ZELVO_UPDATE_PUBLIC_KEY}" _zelvo_key)
    if(_zelvo_key STREQUAL _zelvo_demo_update_key)
      set(ZELVO_UPDATE_PUBLIC_KEY "" CACHE STRING "${_zelvo_doc_ZELVO_UPDATE_PUBLIC_KEY}" FORCE)
    endif()
  endif()
  unset(ZELVO_DEMO_TRUST CACHE)
  unset(ZELVO_DEMO_TRUST)
endif()

if(_zelvo_release_build)
  set(_zelvo_refused "")
  foreach(_setting ZELVO_TRUSTED_DEV_CERT ZELVO_EXTRA_ROOT_CA)
    zelvo_demo_file_in(_demo_file "${${_setting}}")
    if(_demo_file)
      string(APPEND _zelvo_refused "\n  ${_setting}=${${_setting}} (the demo's ${_demo_file})")
    endif()
  endforeach()
  string(STRIP "${ZELVO_UPDATE_PUBLIC_KEY}" _zelvo_key)
  if(_zelvo_key STREQUAL _zelvo_demo_update_key)
    string(APPEND _zelvo_refused "\n  ZELVO_UPDATE_PUBLIC_KEY=${ZELVO_UPDATE_PUBLIC_KEY} (the demo's update key, "
                  "whose private half is in demo/certs)")
  endif()
  if(_zelvo_refused)
    message(FATAL_ERROR "a ${CMAKE_BUILD_TYPE} build never trusts the demo's keys and certificates; this folder has:"
                        "${_zelvo_refused}\n"
                        "Configure with -DZELVO_DEMO_TRUST=OFF (or clear each setting with -DNAME=) "
                        "and give the release its own update key.")
  endif()
endif()
