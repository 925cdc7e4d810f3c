// Creating a new, empty database of the current schema (version 42) from the script built into
// the database library. The programs never create a database; the tool ostrel-createdb and the
// tests do.
#pragma once

struct FbConnectParams;
class FbDatabase;

// Creates the database of params (page size 8192, dialect 3, ISO8859_1) and runs the schema
// script in it; the database stays attached. When the script fails the new database is dropped
// again and the FbError is thrown.
void CreateSchema42Database(FbDatabase &database, const FbConnectParams &params);
