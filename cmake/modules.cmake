# The app's behaviour modules, in the order their component types register. A module is a
# folder src/<name>/ whose .cpp files form the library fc_<name> (on the runtime and the
# services only) and whose register.h declares `void register<Name>Types(fc::TypeRegistry&)`
# (<Name>: the folder's name in CamelCase, audio_fx -> AudioFx); its tests are tests/<name>/.
# Adding a module is one line here plus its own files.
set(FC_BEHAVIOUR_MODULES
  call        # the call screen: camera preview, call clock, message and answer
  navigation  # scene navigation, share and rate, the banner placeholder
  audio_fx    # the spectrum sampler, the beat syncer and the beat effects
  ads         # the ad manager over the two ad SDKs
  caller      # caller profiles and the components that bind the scenes to one
  listen      # a listening call: the microphone heard, turns handed to the chat
)

# call -> Call, audio_fx -> AudioFx
function(fc_module_camel name out)
  string(REPLACE "_" ";" parts "${name}")
  set(camel "")
  foreach(p IN LISTS parts)
    string(SUBSTRING "${p}" 0 1 first)
    string(TOUPPER "${first}" first)
    string(SUBSTRING "${p}" 1 -1 rest)
    string(APPEND camel "${first}${rest}")
  endforeach()
  set(${out} "${camel}" PARENT_SCOPE)
endfunction()

# One library per module.
function(fc_add_behaviour_modules)
  foreach(mod IN LISTS FC_BEHAVIOUR_MODULES)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${mod}/*.cpp")
    # *_web.cpp is the page's own form of a module's file (its *_desktop.cpp the desktop's).
    list(FILTER sources EXCLUDE REGEX "_web\\.cpp$")
    add_library(fc_${mod} STATIC ${sources})
    target_include_directories(fc_${mod} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(fc_${mod} PUBLIC fc_engine fc_platform)
  endforeach()
endfunction()

# Writes OUT: the includes of every module's register.h and one call per module, for the
# app's registration of every component type.
function(fc_write_module_registration out)
  set(includes "")
  set(calls "")
  foreach(mod IN LISTS FC_BEHAVIOUR_MODULES)
    fc_module_camel(${mod} camel)
    string(APPEND includes "#include \"${mod}/register.h\"\n")
    string(APPEND calls "  register${camel}Types(registry); \\\n")
  endforeach()
  file(GENERATE OUTPUT "${out}" CONTENT
"// Made by cmake/modules.cmake from the list of behaviour modules.
#pragma once
${includes}
#define FC_REGISTER_BEHAVIOUR_MODULES(registry) \\
${calls}  do {} while (0)
")
endfunction()
