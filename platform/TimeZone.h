// The machine's time zone named in TZ for the whole process.
//
// Without TZ the C library looks at /etc/localtime again for every conversion between UTC and
// local time, and the database layer and the charts convert every reading they handle; with TZ
// naming the zone it is read once. Called first thing in main(), before any thread starts:
//
//     int main(int argc, char **argv)
//     {
//         PinLocalTimeZone();
//         ...
#pragma once

// Sets TZ to the system's default zone, the file /etc/localtime, when TZ is not set; a TZ the
// user set, also an empty one, is left alone. Local times stay what they were; a zone changed
// while the program runs is taken at its next start.
void PinLocalTimeZone();
