// The dictionary's links from a table's fields to other tables, checked
// against the values the tables hold.
#pragma once

// For every field of registry table `index` whose role ties it to another
// table: a Z value is a code (field 1) of its code table; a G value is in the
// linked table's column formula[0]; an X value is the linked column
// formula[0] of the row whose key column holds the value of the G field at
// form position formula[1]. Each linked column has the type of the field it
// exchanges values with. Fails the calling test on any mismatch; returns the
// number of linked fields checked.
int ExpectLinkedFieldsHoldTheirTablesValues(int index);
