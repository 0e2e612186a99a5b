#pragma once
// The demo account's address book: nested groups and a few dozen customers, one with a
// lunar birthday and one whose membership has expired. Written only into an empty book.
class TQvDatabase;

// Returns false when the database refused; true when seeded or already filled.
bool SeedDemoAddressBook(TQvDatabase& db);
