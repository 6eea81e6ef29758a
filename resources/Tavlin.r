# The plug-in's resource file, compiled by tavlin-rez into Tavlin.bundle/Contents/Resources/Tavlin.rsrc.
# The format is described in README.md beside this file.

# ---- dialog titles ----
resource 'STR#' 24101 "Dialog titles" {
  strings {
    "Movie Area Properties"   # 1: the movie area properties dialog
    "Open URL"                # 2: the URL dialog
  }
}

# ---- the movie area properties dialog ----
resource 'STR#' 11570 "Property tabs" {
  strings { "Movie" "Controller" "Events" }
}

resource 'STR#' 11571 "Placement names" {
  strings { "Proportional, centred" "Proportional, top left" "Stretched" }
}

resource 'STR#' 11572 "Placement values" {
  strings { "0" "1" "2" }
}

resource 'STR#' 11573 "Controller part names" {
  strings { "Default" "Hidden" "Visible" }
}

resource 'STR#' 11574 "Controller part values" {
  strings { "-1" "0" "1" }
}

resource 'STR#' 11575 "Custom button names" {
  strings { "Hidden" "Visible" }
}

resource 'STR#' 11576 "Custom button values" {
  strings { "0" "1" }
}

resource 'STR#' 11577 "Event names" {
  strings {
    "Movie edited" "Mouse down" "Key" "Play" "Go to time" "Set volume" "Step" "Badge click"
    "Movie click" "Custom button click" "Selection begin" "Selection duration" "Link to URL"
    "Controller size changed" "Enter node" "Leave node" "Mouse enters a hot spot"
    "Mouse leaves a hot spot" "Hot spot triggered" "Pan angle set" "Tilt angle set"
    "Field of view set" "View centre set"
  }
}

resource 'STR#' 11578 "Event codes" {
  strings {
    "0" "1" "2" "3" "4" "5" "6" "7" "8" "9" "10" "11" "12" "14" "16" "17" "18" "19" "20" "21"
    "22" "23" "24"
  }
}

# ---- movie export: the list exporters see as 'STR#' 128 while they export ----
resource 'STR#' 11579 "Exporter strings" {
  strings { "Tavlin" }
}

# ---- default track attributes; the plug-in copies these records as they lie in memory, so
# their numbers are little-endian like this machine's ----
resource 'Styl' 11566 "Tavlin Text" {
  pstring "Tavlin Text" fill 20   # 0-31: style name
  int16le 11566                   # 32: style id
  pstring "Geneva" fill 59        # 34-99: font name
  int8 9                          # 100: size
  int8 0                          # 101: face
  fill 136                        # up to 238 bytes
}

resource 'TTxA' 11566 "Text track defaults" {
  int16le 11566      # the 'Styl' resource of the font
  int16le 0
  int32le 0          # justification: default
  int32le 0          # text colour: black
  int32le 0xFFFFFF   # background colour: white
  int32le -254       # hilite colour: the system's
  int16le 6          # drop shadow offset, vertical
  int16le 6          # and horizontal
  int16le 127        # drop shadow transparency
  int16le 0
}

resource 'TVdA' 11566 "Video track defaults" {
  int32le 0          # back colour: black
  int32le 6          # display format
  int32le 'jpeg'     # codec
  int32le 512        # quality
  int32le 0          # depth: the codec's
}

# ---- the movie progress dialog: Cancel, the operation's name, the bar ----
resource 'DLOG' 11567 "Movie progress" {
  rect 0 0 96 340        # bounds
  int16 5                # movable modal
  int8 0 int8 0          # invisible until placed
  int8 0 int8 0          # no close box
  int32 0                # reference constant
  int16 11567            # item list
  pstring "Tavlin" align 2
  int16 0                # placed by the plug-in
}

resource 'DITL' 11567 "Movie progress" {
  items {
    button 62 256 82 326 "Cancel"
    static disabled 12 16 28 326 ""
    user disabled 36 16 48 326
  }
}

# ---- the general progress dialog: Cancel, the message, a progress bar control ----
resource 'DLOG' 11568 "Progress" {
  rect 0 0 96 340
  int16 5
  int8 0 int8 0
  int8 0 int8 0
  int32 0
  int16 11568
  pstring "Tavlin" align 2
  int16 0
}

resource 'DITL' 11568 "Progress" {
  items {
    button 62 256 82 326 "Cancel"
    static disabled 12 16 28 326 ""
    control disabled 36 16 48 326 11568
  }
}

resource 'CNTL' 11568 "Progress bar" {
  rect 36 16 48 326      # bounds
  int16 0                # value
  int8 1 int8 0          # visible
  int16 100              # maximum
  int16 0                # minimum
  int16 80               # progress bar
  int32 0                # reference constant
  pstring ""
}

# ---- extra items of the export dialogs: the format popup, the options button, the settings ----
resource 'DITL' 11566 "Export options" {
  items {
    control 4 0 24 250 11566
    button 4 260 24 360 "Options…"
    static disabled 32 0 70 360 ""
  }
}

resource 'CNTL' 11566 "Export formats" {
  rect 4 0 24 250
  int16 0                # title style
  int8 1 int8 0          # visible
  int16 0                # title width
  int16 0                # no menu: the plug-in fills it
  int16 400              # popup button
  int32 0
  pstring "Format:"
}

# ---- version ----
resource 'vers' 1 {
  hex "01 55 80 00"      # 1.5.5, final, no prerelease revision
  int16 0                # region
  pstring "1.5.5"
  pstring "1.5.5, Tavlin v.1.5.5"
}

# ==== styles and numbers read by the plug-in's resource services ====
# A style list ('Stlx') is an image of the host's own style records, copied as it lies, so its
# numbers are little-endian like this machine's: an int16 count, 2 unused bytes, then 376-byte
# records: +0 the name (32 bytes), +32 the style id, +172 the Windows font, +240 the Mac OS X
# font; a font is a name (66 bytes), a size byte and a face byte.

# The fonts of the plug-in's dialog forms (their FONT atoms name these style ids).
resource 'Stlx' 27000 "Dialog styles" {
  int16le 3 fill 2
  pstring "Dialog" fill 25               # 1: the dialogs' text
  int16le 1
  fill 138
  pstring "MS Sans Serif" fill 52 int8 8 int8 0
  pstring "Geneva" fill 59 int8 10 int8 0
  fill 68
  pstring "Dialog Bold" fill 20          # 2: titles and default buttons
  int16le 2
  fill 138
  pstring "MS Sans Serif" fill 52 int8 8 int8 1
  pstring "Geneva" fill 59 int8 10 int8 1
  fill 68
  pstring "Small" fill 26                # 3: notes and settings texts
  int16le 3
  fill 138
  pstring "MS Sans Serif" fill 52 int8 7 int8 0
  pstring "Geneva" fill 59 int8 9 int8 0
  fill 68
}

# The number table: read field by field, big-endian. Its id is the procedure resource id the
# host gives the plug-in (15000 in the host stand-in): an int16 count, then per entry a tag, an
# id and the number.
resource 'TNum' 15000 "Numbers" {
  int16 2
  int32 'Stlx' int16 27000 int16 3       # styles of the dialog style list
  int32 'STR#' int16 24101 int16 2       # dialog titles
}

# ==== the movie area properties dialog: the host form "TL_Area_Props" ====
# The same form format as "TL_Open_URL" below. Pages: 1 the movie's options, 2 the controller's
# parts, 3 the events; the tab, the area's name and the buttons are on every page. Arrays have no
# variable kind: the plug-in makes them. The title is item 1 of 'STR#' 24101.
resource 'FO4D' 27002 "TL_Area_Props" {
  string "FORM" int32 1602 string "LAYO"
  string "FONT" int32 10 int16 0 int16 12 int16 0 int16 0 int16 1
  string "OBJT" int32 26 int16 0 int8 0 int8 0 rect 0 0 24 440 pstring "__tl_prop_tab"
  string "OBJT" int32 28 int16 0 int8 2 int8 0 rect 30 10 46 300 pstring "__tl_prop_var_s"
  string "OBJT" int32 34 int16 1 int8 0 int8 0 rect 50 10 70 200 pstring "__tl_prop_placement_p"
  string "OBJT" int32 37 int16 1 int8 0 int8 0 rect 50 10 70 200 pstring "__tl_prop_placement_vals" fill 1
  string "OBJT" int32 30 int16 1 int8 9 int8 0 rect 80 10 96 200 pstring "__tl_prop_frame_c"
  string "OBJT" int32 35 int16 1 int8 9 int8 0 rect 80 10 96 200 pstring "__tl_prop_controller_c" fill 1
  string "OBJT" int32 30 int16 1 int8 9 int8 0 rect 80 10 96 200 pstring "__tl_prop_badge_c"
  string "OBJT" int32 29 int16 1 int8 9 int8 0 rect 80 10 96 200 pstring "__tl_prop_loop_c" fill 1
  string "OBJT" int32 30 int16 1 int8 9 int8 0 rect 80 10 96 200 pstring "__tl_prop_palin_c"
  string "OBJT" int32 35 int16 1 int8 9 int8 0 rect 80 10 96 200 pstring "__tl_prop_all_frames_c" fill 1
  string "OBJT" int32 34 int16 1 int8 9 int8 0 rect 80 10 96 200 pstring "__tl_prop_selection_c"
  string "OBJT" int32 29 int16 1 int8 9 int8 0 rect 80 10 96 200 pstring "__tl_prop_keys_c" fill 1
  string "OBJT" int32 29 int16 1 int8 9 int8 0 rect 80 10 96 200 pstring "__tl_prop_drag_c" fill 1
  string "OBJT" int32 29 int16 1 int8 9 int8 0 rect 80 10 96 200 pstring "__tl_prop_edit_c" fill 1
  string "OBJT" int32 32 int16 2 int8 0 int8 0 rect 50 10 70 200 pstring "__tl_prop_speaker_p"
  string "OBJT" int32 34 int16 2 int8 0 int8 0 rect 0 0 0 0 pstring "__tl_prop_speaker_val"
  string "OBJT" int32 29 int16 2 int8 0 int8 0 rect 50 10 70 200 pstring "__tl_prop_step_p" fill 1
  string "OBJT" int32 31 int16 2 int8 0 int8 0 rect 0 0 0 0 pstring "__tl_prop_step_val" fill 1
  string "OBJT" int32 29 int16 2 int8 0 int8 0 rect 50 10 70 200 pstring "__tl_prop_back_p" fill 1
  string "OBJT" int32 31 int16 2 int8 0 int8 0 rect 0 0 0 0 pstring "__tl_prop_back_val" fill 1
  string "OBJT" int32 29 int16 2 int8 0 int8 0 rect 50 10 70 200 pstring "__tl_prop_zoom_p" fill 1
  string "OBJT" int32 31 int16 2 int8 0 int8 0 rect 0 0 0 0 pstring "__tl_prop_zoom_val" fill 1
  string "OBJT" int32 32 int16 2 int8 0 int8 0 rect 50 10 70 200 pstring "__tl_prop_hotspot_p"
  string "OBJT" int32 34 int16 2 int8 0 int8 0 rect 0 0 0 0 pstring "__tl_prop_hotspot_val"
  string "OBJT" int32 29 int16 2 int8 0 int8 0 rect 50 10 70 200 pstring "__tl_prop_move_p" fill 1
  string "OBJT" int32 31 int16 2 int8 0 int8 0 rect 0 0 0 0 pstring "__tl_prop_move_val" fill 1
  string "OBJT" int32 29 int16 2 int8 0 int8 0 rect 50 10 70 200 pstring "__tl_prop_help_p" fill 1
  string "OBJT" int32 31 int16 2 int8 0 int8 0 rect 0 0 0 0 pstring "__tl_prop_help_val" fill 1
  string "OBJT" int32 33 int16 2 int8 0 int8 0 rect 50 10 70 200 pstring "__tl_prop_hotnames_p" fill 1
  string "OBJT" int32 35 int16 2 int8 0 int8 0 rect 0 0 0 0 pstring "__tl_prop_hotnames_val" fill 1
  string "OBJT" int32 31 int16 2 int8 0 int8 0 rect 50 10 70 200 pstring "__tl_prop_custom_p" fill 1
  string "OBJT" int32 33 int16 2 int8 0 int8 0 rect 0 0 0 0 pstring "__tl_prop_custom_val" fill 1
  string "OBJT" int32 30 int16 3 int8 2 int8 0 rect 40 10 56 300 pstring "__tl_prop_handler"
  string "OBJT" int32 32 int16 3 int8 0 int8 0 rect 60 10 260 300 pstring "__tl_prop_evt_check"
  string "OBJT" int32 32 int16 3 int8 0 int8 0 rect 60 10 260 300 pstring "__tl_prop_evt_names"
  string "OBJT" int32 30 int16 3 int8 0 int8 0 rect 60 10 260 300 pstring "__tl_prop_evt_ids"
  string "OBJT" int32 31 int16 3 int8 0 int8 0 rect 60 10 260 300 pstring "__tl_prop_evt_vals" fill 1
  string "OBJT" int32 25 int16 0 int8 9 int8 1 rect 280 360 300 440 pstring "__tl_prop_ok" fill 1
  string "OBJT" int32 28 int16 0 int8 9 int8 1 rect 0 0 0 0 pstring "__tl_prop_enter"
  string "OBJT" int32 29 int16 0 int8 9 int8 2 rect 280 270 300 350 pstring "__tl_prop_cancel" fill 1
}

# ==== the URL dialog: the host form "TL_Open_URL" ====
# A form is a FORM chunk: 'FORM', its length L (the form ends at L + 8), 'LAYO', then atoms
# (type, length n, n bytes, a pad byte when n is odd). 'FONT': font, size, 4 unused bytes, the id
# of a style of 'Stlx' 27000 (the plug-in sets the font and size from it). 'OBJT', one per form
# object: page (0: every page), variable kind (2 text, 9 longint), role (1 accepts, 2 cancels),
# the rectangle, the name. The title is item 2 of 'STR#' 24101.
resource 'FO4D' 27001 "TL_Open_URL" {
  string "FORM" int32 140 string "LAYO"
  string "FONT" int32 10 int16 0 int16 12 int16 0 int16 0 int16 1                 # the entry
  string "FONT" int32 10 int16 0 int16 12 int16 0 int16 0 int16 2                 # the buttons
  string "OBJT" int32 23 int16 0 int8 2 int8 0 rect 20 20 40 400 pstring "__tl_url_e" fill 1
  string "OBJT" int32 24 int16 0 int8 9 int8 1 rect 60 320 80 400 pstring "__tl_url_ok"
  string "OBJT" int32 28 int16 0 int8 9 int8 2 rect 60 230 80 310 pstring "__tl_url_cancel"
}

# ==== the video output dialog: the host form "TL_Video_Output" ====
# The same form format as "TL_Open_URL" above. The outputs (names, components, instances) and the
# modes (names, IDs) are arrays the plug-in makes; the selected mode's width, height and
# resolutions are longints, its refresh rate a real; "options" opens the output's own dialog.
resource 'FO4D' 27003 "TL_Video_Output" {
  string "FORM" int32 510 string "LAYO"
  string "FONT" int32 10 int16 0 int16 12 int16 0 int16 0 int16 -1
  string "OBJT" int32 33 int16 0 int8 0 int8 0 rect 20 10 36 250 pstring "__tl_vo_output_names" fill 1
  string "OBJT" int32 31 int16 0 int8 0 int8 0 rect 0 0 0 0 pstring "__tl_vo_output_ids" fill 1
  string "OBJT" int32 37 int16 0 int8 0 int8 0 rect 0 0 0 0 pstring "__tl_vo_output_instances" fill 1
  string "OBJT" int32 31 int16 0 int8 0 int8 0 rect 50 10 66 250 pstring "__tl_vo_mode_names" fill 1
  string "OBJT" int32 29 int16 0 int8 0 int8 0 rect 0 0 0 0 pstring "__tl_vo_mode_ids" fill 1
  string "OBJT" int32 26 int16 0 int8 9 int8 0 rect 80 10 96 80 pstring "__tl_vo_width"
  string "OBJT" int32 27 int16 0 int8 9 int8 0 rect 80 90 96 160 pstring "__tl_vo_height" fill 1
  string "OBJT" int32 25 int16 0 int8 9 int8 0 rect 100 10 116 80 pstring "__tl_vo_hres" fill 1
  string "OBJT" int32 25 int16 0 int8 9 int8 0 rect 100 90 116 160 pstring "__tl_vo_vres" fill 1
  string "OBJT" int32 31 int16 0 int8 1 int8 0 rect 120 10 136 160 pstring "__tl_vo_frame_rate" fill 1
  string "OBJT" int32 28 int16 0 int8 9 int8 0 rect 150 10 170 110 pstring "__tl_vo_options"
  string "OBJT" int32 23 int16 0 int8 9 int8 1 rect 190 270 210 350 pstring "__tl_vo_ok" fill 1
  string "OBJT" int32 27 int16 0 int8 9 int8 2 rect 190 180 210 260 pstring "__tl_vo_cancel" fill 1
}
