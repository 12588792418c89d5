// The sequel reads what the first game left in the registry.
@@reset
@@top
\gvar,int,number,saves
\gvar,str,title
\scp,reg
\?v,{HKEY_CURRENT_USER},{Software\vnrun test\ソフト=[1];%41},{タイトル=[x]}
\cal,title=ResultStr[0]
\?v,{HKEY_CURRENT_USER},{Software\vnrun test\ソフト=[1];%41},{Cleared}
\cal,number=ResultInt[0]
\?k,{HKEY_CURRENT_USER},{Software\vnrun test\ソフト=[1];%41\Saves\Slot1}
\cal,saves=ResultInt[0]
