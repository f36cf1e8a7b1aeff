# Installs the MCP TypeScript SDK into the build tree once, with npm:
#   cmake -DNPM=... -DDIR=... -DVERSION=... -P InstallMcpSdk.cmake
set(_installed "${DIR}/node_modules/@modelcontextprotocol/sdk/package.json")
if(EXISTS "${_installed}")
    file(READ "${_installed}" _manifest)
    string(JSON _version GET "${_manifest}" version)
    if(_version STREQUAL VERSION)
        message(STATUS "MCP SDK ${VERSION} already installed in ${DIR}")
        return()
    endif()
endif()
execute_process(
    COMMAND "${NPM}" install --prefix "${DIR}" --no-audit --no-fund --loglevel=error
    RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "npm could not install @modelcontextprotocol/sdk@${VERSION} into ${DIR}")
endif()
