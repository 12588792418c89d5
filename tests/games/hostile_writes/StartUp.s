// Every kind of write a script asks for, each answer kept: a save, a copy
// and a delete through "home" inside SaveData, a copy from "linked.svd", the
// system data. The engine writes the user settings at start-up and at the
// end, and deletes "BackUpSaveData.svd" at the end.
@@reset
@@top
\gvar,int,Saved,Copied,Deleted,CopiedFrom,SysSaved,Done
\scp,dat
\s,"slot1.svd"
\cal,Saved=ResultInt[0]
\cp,{payload.txt},{home\victim.txt}
\cal,Copied=ResultInt[0]
\d,{home\victim.txt}
\cal,Deleted=ResultInt[0]
\cp,{linked.svd},{copy.svd}
\cal,CopiedFrom=ResultInt[0]
\scp,sdat
\s
\cal,SysSaved=ResultInt[0]
\cal,Done=1
