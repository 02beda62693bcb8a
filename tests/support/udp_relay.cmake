# UdpRelay: a lossy, delaying, duplicating link between the walk and an agent; also a program for
# benchmarks and soak runs.
# The BER it reads (to tell a bulk request) is the fake agent's.
add_library(fake_agent_ber STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_agent_ber.cpp)
target_include_directories(fake_agent_ber PUBLIC ${PROJECT_SOURCE_DIR})
add_library(udp_relay STATIC ${CMAKE_CURRENT_LIST_DIR}/udp_relay.cpp)
target_include_directories(udp_relay PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(udp_relay PUBLIC fake_agent_ber Threads::Threads)

find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp)
if(CLI11_INCLUDE_DIR)
  add_executable(udp_relay_tool ${CMAKE_CURRENT_LIST_DIR}/udp_relay_main.cpp)
  set_target_properties(udp_relay_tool PROPERTIES OUTPUT_NAME udp_relay)
  qiraoid_test_code(udp_relay_tool)  # its command line; the relay is the library's
  target_include_directories(udp_relay_tool PRIVATE ${CLI11_INCLUDE_DIR})
  target_link_libraries(udp_relay_tool PRIVATE udp_relay)
endif()
