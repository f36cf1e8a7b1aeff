# Shared target settings: warnings, sanitizers and precompiled headers.

set(KORVAN_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual)
if(KORVAN_WERROR)
    list(APPEND KORVAN_WARNING_FLAGS -Werror)
endif()

if(KORVAN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(KORVAN_TSAN)
    if(KORVAN_SANITIZE)
        message(FATAL_ERROR "KORVAN_TSAN and KORVAN_SANITIZE cannot be combined")
    endif()
    # Qt's global statics (the QML cache loader that Qt generates has one)
    # end with a memory fence, which GCC's ThreadSanitizer does not model and
    # warns about; none of our own code uses fences.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
    add_link_options(-fsanitize=thread)
endif()

# Headers nearly every translation unit pulls in; compiled once per target.
set(KORVAN_PCH_HEADERS
    <QtCore/QObject>
    <QtCore/QString>
    <QtCore/QStringList>
    <QtCore/QByteArray>
    <QtCore/QList>
    <QtCore/QHash>
    <QtCore/QVariant>
    <QtCore/QDebug>
    <QtCore/QLoggingCategory>
    <memory>
    <functional>
)

# Program code spells out every text conversion; tests may use plain literals.
function(korvan_apply_defaults target)
    cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
    target_compile_options(${target} PRIVATE ${KORVAN_WARNING_FLAGS})
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_FOREACH)
    if(NOT ARG_TEST)
        target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING)
    endif()
endfunction()

# korvan_add_library(<name> SOURCES ... [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
# One static library per subsystem folder; its links are its dependency list.
function(korvan_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    korvan_apply_defaults(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
    target_precompile_headers(${name} PRIVATE ${KORVAN_PCH_HEADERS})
endfunction()
