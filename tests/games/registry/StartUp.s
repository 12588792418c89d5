// A game keeps its progress in the registry: a key made with its parents,
// a text and a number under names full of marks, the sub-keys listed, a
// leaf key deleted while one with sub-keys stays, and roots in any case.
@@reset
@@top
\gvar,int,made,wrote,number,kept,gone,machine,windows
\gvar,str,title,keys,values
\gvar,list,ls
\scp,reg
\k,{HKEY_CURRENT_USER},{Software\vnrun test\ソフト=[1];%41\Saves\Slot1}
\cal,made=ResultInt[0]
\k,{HKEY_CURRENT_USER},{Software\vnrun test\ソフト=[1];%41\Config}
\vs,{hkey_current_user},{SOFTWARE\VNRUN TEST\ソフト=[1];%41},{タイトル=[x]},{続編へ\つづく=%}
\cal,wrote=ResultInt[0]
\vi,{HKEY_CURRENT_USER},{Software\vnrun test\ソフト=[1];%41},{Cleared},12345
\?v,{HKEY_CURRENT_USER},{Software\vnrun test\ソフト=[1];%41},{タイトル=[x]}
\cal,title=ResultStr[0]
\?v,{HKEY_CURRENT_USER},{Software\vnrun test\ソフト=[1];%41},{cleared}
\cal,number=ResultInt[0]
\?kl,{HKEY_CURRENT_USER},{Software\vnrun test\ソフト=[1];%41},ls
\scp,ls
\txt,{,}
\cal,keys=ResultStr[0]
\scp,reg
\?vl,{HKEY_CURRENT_USER},{Software\vnrun test\ソフト=[1];%41},ls
\scp,ls
\txt,{,}
\cal,values=ResultStr[0]
\scp,reg
\dk,{HKEY_CURRENT_USER},{Software\vnrun test\ソフト=[1];%41\Saves}
\cal,kept=ResultInt[0]
\dk,{HKEY_CURRENT_USER},{Software\vnrun test\ソフト=[1];%41\Config}
\cal,gone=ResultInt[0]
\k,{},{vnrun test machine}
\?k,{HKEY_LOCAL_MACHINE},{VNRUN TEST MACHINE}
\cal,machine=ResultInt[0]
\?k,{HKEY_LOCAL_MACHINE},{SOFTWARE\Microsoft\Windows\CurrentVersion}
\cal,windows=ResultInt[0]
