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

# The example JIDs of the Add Buddy dialog; the first is also the JID it proposes. Left
# empty, each is made from the default server, so that it follows a changed server.
set(PAWPALIO_BUDDY_EXAMPLE_CONTACT "" CACHE STRING
    "Add Buddy example: a contact on the default server (empty: buddy@DEFAULT_SERVER)")
set(PAWPALIO_BUDDY_EXAMPLE_OTHER_SERVER "friend@jabber.example.org" CACHE STRING
    "Add Buddy example: a user of another public XMPP server")
set(PAWPALIO_BUDDY_EXAMPLE_AIM "" CACHE STRING
    "Add Buddy example: an AIM user through the gateway (empty: screenname@aim.DEFAULT_SERVER)")
set(PAWPALIO_BUDDY_EXAMPLE_YAHOO "" CACHE STRING
    "Add Buddy example: a Yahoo user through the gateway (empty: yahooid@yahoo.DEFAULT_SERVER)")
set(PAWPALIO_BUDDY_EXAMPLE_MSN "" CACHE STRING
    "Add Buddy example: an MSN user through the gateway, '@' written as '%' (empty: name%hotmail.example.com@msn.DEFAULT_SERVER)")

function(pawpalio_buddy_example variable fallback)
    if(${variable} STREQUAL "")
        set(${variable} "${fallback}" PARENT_SCOPE)
    endif()
endfunction()
pawpalio_buddy_example(PAWPALIO_BUDDY_EXAMPLE_CONTACT "buddy@${PAWPALIO_DEFAULT_SERVER}")
pawpalio_buddy_example(PAWPALIO_BUDDY_EXAMPLE_AIM "screenname@aim.${PAWPALIO_DEFAULT_SERVER}")
pawpalio_buddy_example(PAWPALIO_BUDDY_EXAMPLE_YAHOO "yahooid@yahoo.${PAWPALIO_DEFAULT_SERVER}")
pawpalio_buddy_example(PAWPALIO_BUDDY_EXAMPLE_MSN
    "name%hotmail.example.com@msn.${PAWPALIO_DEFAULT_SERVER}")

# Installed: the program in bin/, its data in share/kennelco-pawpalio/ (see data/).
set(PAWPALIO_APP_ID "com.kennelco.Pawpalio" CACHE STRING
    "Desktop application id: the .desktop file, icon and AppStream metainfo are named by it")
include(GNUInstallDirs)
set(PAWPALIO_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/kennelco-pawpalio)
file(RELATIVE_PATH PAWPALIO_DATA_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${PAWPALIO_INSTALL_DATA_DIR})
# The program's library (app/) and the session's module (xmpp/module) in a folder of the
# program's own below lib/.
set(PAWPALIO_INSTALL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/kennelco-pawpalio)
file(RELATIVE_PATH PAWPALIO_MODULE_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${PAWPALIO_INSTALL_MODULE_DIR})
set(PAWPALIO_SESSION_MODULE pawpalio-session.so)
set(PAWPALIO_PROGRAM_LIBRARY libpawpalio.so)

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in
               ${PROJECT_BINARY_DIR}/generated/BuildSettings.h @ONLY)
add_library(pawpalio_build_settings INTERFACE)
target_include_directories(pawpalio_build_settings INTERFACE ${PROJECT_BINARY_DIR}/generated)
