# Product endpoints and identity baked into the program. They are build
# settings: a build for another deployment passes its own values.
set(KORVAN_DEFAULT_API_BASE_URL "https://api.korvan-veviv.com/v1" CACHE STRING "Built-in REST base address")
set(KORVAN_DEFAULT_WS_BASE_URL "wss://api.korvan-veviv.com/ws" CACHE STRING "Built-in websocket base address")
set(KORVAN_DEFAULT_WEB_BASE_URL "https://korvan-veviv.com/" CACHE STRING "Built-in web pages base address")
set(KORVAN_DEFAULT_COMMUNITY_BASE_URL "https://community.korvan-veviv.com/v1" CACHE STRING "Built-in script community base address")
set(KORVAN_DEFAULT_STUN_URL "stun://stun.korvan-veviv.com:3478" CACHE STRING "Built-in STUN server")
set(KORVAN_APP_INFO_PATH "/app/info" CACHE STRING "Path of the application-information request under the REST base")
# Account paths under the REST base; a deployment matches its own service.
set(KORVAN_LOGIN_PATH "/auth/login" CACHE STRING "Sign-in path under the REST base")
set(KORVAN_REGISTER_PATH "/auth/register" CACHE STRING "Registration path under the REST base")
set(KORVAN_REFRESH_PATH "/auth/refresh" CACHE STRING "Access-token refresh path under the REST base")
set(KORVAN_LOGOUT_PATH "/auth/logout" CACHE STRING "Sign-out path under the REST base")
set(KORVAN_MACHINES_BY_EMAIL_PATH "/machines/by-email" CACHE STRING "Path listing an account's computers by e-mail")
set(KORVAN_MACHINE_BACKUP_PATH "/machines/config-backup" CACHE STRING "Configuration backup upload path")
set(KORVAN_COMMUNITY_LIST_PATH "/community/items" CACHE STRING "Script community list path")
set(KORVAN_COMMUNITY_DOWNLOAD_PATH "/community/items/download" CACHE STRING "Script community download path")
set(KORVAN_COMMUNITY_SHARE_PATH "/community/items/share" CACHE STRING "Script community share path")
set(KORVAN_API_SIGNING_KEY "" CACHE STRING "Key the REST requests are signed with (HMAC-SHA256); a deployment passes its own")
set(KORVAN_ORGANIZATION_DOMAIN "korvan-veviv.com" CACHE STRING "The product's web domain")
set(KORVAN_PRODUCTION_API_HOST "api.korvan-veviv.com" CACHE STRING "Host name of the production REST endpoint")

# Name of this platform in the shipped-items tree, and its library search variable.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(KORVAN_PLATFORM_FOLDER "linux")
    set(KORVAN_LIBRARY_PATH_VARIABLE "LD_LIBRARY_PATH")
else()
    message(FATAL_ERROR "Korvan builds on Linux only")
endif()

configure_file(${PROJECT_SOURCE_DIR}/cmake/KorvanBuildConfig.h.in
               ${PROJECT_BINARY_DIR}/generated/KorvanBuildConfig.h @ONLY)
