# Run after the framework writes an LV2 bundle's dsp.ttl: with no e-mail address it
# writes the maker's mailbox as the empty IRI <>, which hosts resolve to the file
# itself and show as the maker's address. The line is dropped; nothing else changes.
# Usage: cmake -DTTL=path/to/dsp.ttl -P DropEmptyMailbox.cmake
file(READ "${TTL}" text)
string(REPLACE "\t\tfoaf:mbox <> ;\n" "" text "${text}")
file(WRITE "${TTL}" "${text}")
