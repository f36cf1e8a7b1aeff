# Installs the MCP TypeScript SDK into the build tree once, with npm:
#   cmake -DNPM=... -DDIR=... -DVERSION=... -P InstallMcpSdk.cmake
set(_installed "${DIR}/node_modules/@modelcontextprotocol/sdk/package.json")
if(EXISTS "${_installed}")
    file(READ "${_installed}" _manifest)
    string(JSON _version GET "${_manifest}" version)
    # The parsers the configuration tests read written files back with, the
    # schema compiler and the stdio bridge of the device tool tests.
    if(_version STREQUAL VERSION AND EXISTS "${DIR}/node_modules/smol-toml/package.json"
       AND EXISTS "${DIR}/node_modules/ajv/package.json"
       AND EXISTS "${DIR}/node_modules/yaml/package.json"
       AND EXISTS "${DIR}/node_modules/mcp-remote/package.json")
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
