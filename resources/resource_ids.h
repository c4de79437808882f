#pragma once

// Resource and control identifiers of Peilwerk. Shared by the resource script
// and the code, so it holds nothing but #defines.

#define IDI_PEILWERK 1
#define IDD_MAIN 100
#define IDD_RANGE 20
#define IDM_AXIS 20
#define IDS_SIDE_NAMES 20
#define IDR_VERSION 1

// IDD_MAIN
#define IDC_PORT 101
#define IDC_BAUD 102
#define IDC_PLOT_IQ 103
#define IDC_PLOT_TIME 104
#define IDC_LOG 105
#define IDC_VISUAL 106
#define IDC_RATE 107
#define IDC_START 10
#define IDC_REMEMBER 32
#define IDC_SUBTRACT 33
#define IDC_WINDOWING 34
#define IDC_SECTION 35

// Dialog 110 ("Trägerfrequenz")
#define IDD_CARRIER 110
#define IDC_CARRIER_GHZ 111

// Dialog 20 ("Bereich")
#define IDC_RANGE_AUTO_EXPAND 16
#define IDC_RANGE_AUTO_COMPRESS 17
#define IDC_RANGE_DELAY 18
#define IDC_RANGE_PERCENT 19
#define IDC_RANGE_MIN 20
#define IDC_RANGE_MAX 21

// Menu 20 ("Achse")
#define IDM_AXIS_SIDE 9
#define IDM_AXIS_TURNED 10
#define IDM_AXIS_NAME 11
#define IDM_AXIS_UNIT 12
#define IDM_AXIS_AUTO_EXPAND 16
#define IDM_AXIS_AUTO_COMPRESS 17
#define IDM_AXIS_INTEGRAL_START 18
#define IDM_AXIS_INTEGRAL_END 19
#define IDM_AXIS_START_WITH_VALUE 20
#define IDM_AXIS_END_WITH_VALUE 21
#define IDM_AXIS_ZERO_VISIBLE 22
#define IDM_AXIS_ZERO_CENTRED 23
#define IDM_AXIS_COMMON_ZERO 24
#define IDM_AXIS_LINEAR 32
#define IDM_AXIS_LOG 33
#define IDM_AXIS_TIME 34
#define IDM_AXIS_DIGITAL 35
#define IDM_AXIS_DETAILS 99
