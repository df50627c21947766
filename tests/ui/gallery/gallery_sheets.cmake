# The widget gallery's sheets, shot and checked by gallery_shots.cmake; a new sheet is added here.
set(GALLERY_SHEETS 1 2 3 4 5 6 7 8 9 10 11 12 14 15 17)
