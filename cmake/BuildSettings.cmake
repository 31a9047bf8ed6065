# Values fixed per build, compiled into one generated header (BuildSettings.h).
set(PAWPALIO_DEFAULT_SERVER "jabber.kennelco.example" CACHE STRING
    "XMPP server offered when the server history is empty")
set(PAWPALIO_ACTION_NAMESPACE "urn:kennelco:pawpalio:action" CACHE STRING
    "Namespace of the action element carried by every chat message")
set(PAWPALIO_STAMP_KEY "6B656E6E656C636F70617770616C696F" CACHE STRING
    "Built-in stamp key (32 hex digits); the setting Settings/StampKey overrides it")
set(PAWPALIO_USER_GUIDE_URL "https://www.kennelco.example/pawpalio/guide" CACHE STRING
    "Online user guide")
set(PAWPALIO_REFER_FRIEND_URL "https://www.kennelco.example/pawpalio/refer" CACHE STRING
    "Refer-a-friend page")

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in
               ${PROJECT_BINARY_DIR}/generated/BuildSettings.h @ONLY)
add_library(pawpalio_build_settings INTERFACE)
target_include_directories(pawpalio_build_settings INTERFACE ${PROJECT_BINARY_DIR}/generated)
