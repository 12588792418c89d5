// The lip-sync channel of a ".b" transition must be a stream channel.
@@reset
@@top
\gvar,eff,fx
\gvar,int,set,after
\scp,fx
\sc,15
\?sc
\cal,set=ResultInt[0]
\sc,16
\cal,after=1
