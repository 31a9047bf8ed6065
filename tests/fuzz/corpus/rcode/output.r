PRINT:"%d %x %04d %-5d%% %s %":a:b:c:d
PRINT:"unterminated
GET:Clock
VDUMP:Head_Pan
VSAVE:a
VLOAD:b
VSAVE:toolongname
SYNC
INIT:3:300
INIT:2
CLR:SENSORS
SET::Seed::7
RND:x:5:-5
SET:Batt_Rest:1
LET:Head_ON:1
RUN
