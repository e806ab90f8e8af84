# Build logic that the CMakeLists share.

set(CORVALIN_VST3_SDK_DIR ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)

# The framework's modules and the SDKs bundled with them, as system headers: a build then prints
# only our own warnings. The shared code links this publicly, so every target that builds on it
# sees these folders as system folders too, whichever way the folder reaches its include path.
add_library(corvalin_framework_headers INTERFACE)
target_include_directories(corvalin_framework_headers SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce_core,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:juce_vst3_headers,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:juce_lilv_headers,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:juce_ara_headers,INTERFACE_INCLUDE_DIRECTORIES>)

# corvalin_link_shared_code(<target> [PUBLIC_DEFINITIONS_ONLY])
#
# Builds <target> on the shared code. The shared code links the framework's modules privately, so
# that the framework is compiled once, into it; their include paths and the shared code's own
# definitions do not pass on by linking, and are copied here, so that tests and tools compile
# against the shared code exactly as it is built. A plug-in format layer takes the include paths
# only, as the framework's own format wrappers do: the shared code's private definitions (which
# format it is built for) are not its own.
function(corvalin_link_shared_code target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "PUBLIC_DEFINITIONS_ONLY" "" "")
    target_link_libraries(${target} PRIVATE CorvalinPro)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:CorvalinPro,INCLUDE_DIRECTORIES>)

    if(NOT ARG_PUBLIC_DEFINITIONS_ONLY)
        target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:CorvalinPro,COMPILE_DEFINITIONS>)
    endif()
endfunction()
