// Sub-routines every scene file includes.

// Declares the objects and counters once; a second call leaves them alone.
@@Setup
\gvar,img,bg,fade,chara
\gvar,msg,win,name
\gvar,btn,b1,b2,b3
\gvar,int,Route,TitleMusic
\svar,int,LoadCount,Resuming,EndingsSeen,LastRoute
// A left click (65537: the button's "clicked" query), Enter and Space go on.
\scp,skey
\a,65537,"click"
\a,13,"keyclick"
\a,32,"keyclick"
// Esc or a right click open the system menu, the wheel turned up the
// backlog; the menu leads on to saving, loading and the title.
\a,65563,"menu"
\a,65538,"menu"
\a,240,"log"
\scp,sys
\lk,0
\scp,win
\l,"window.b"
\p,20,420,500,0
\ts,0,0,680,120
\scp,name
\l,"namebox.b"
\p,40,384,510,0
\ts,0,0,168,32
\ret

// ParamStr[0]: the picture that fades in over the current background.
@@ChangeBackground
\scp,fade
\l,ParamStr[0]
\p,0,0,10,0
\a,0,0
\e,1
\a,255,600
\wait,600
\scp,bg
\l,ParamStr[0]
\p,0,0,0,0
\e,1
\scp,fade
\d,1
\ret

// ParamStr[0]: the button (an object passed by value gives its name); ParamInt[1]: its top; ParamStr[2]: its
// caption; ParamInt[3]: the number a click answers in ResultBtnInt[0].
@@Button
\scp,ParamStr[0]
\l,"button.b"
\p,260,ParamInt[1],600,0
\ts,0,0,240,32
\cc
\opc,ParamStr[2]
\ui,ParamInt[3]
\a,0,0
\e,1
\a,255,300
\ret

@@HideButtons
\scp,b1,b2,b3
\d,1
\ret

@@ShowWindow
\scp,win
\cc
\t,{[pi,0,18]}
\e,1
\ret

@@HideWindow
\scp,win,name
\cc
\d,1
\ret

// ParamStr[0]: who speaks next; empty for the narration.
@@Speaker
\scp,name
\cc
\if,ParamStr[0]==""
\d,1
\else
\t,ParamStr[0]
\e,1
\fi
\scp,win
\ac,ParamStr[0]
\ret

// The page typed so far: wait for it, then for a click; then into the
// backlog, and a clean page whose lines leave room for ruby above them.
@@Page
\msg
\clk
\scp,win
\lg
\cc
\t,{[pi,0,18]}
\ret

// The character walks in from the left while she fades in.
@@Enter
\scp,chara
\l,"chara.png"
\mm,1
\p,-200,60,100,0
\a,0,0
\e,1
\p,240,60,100,900
\a,255,900
\wait,900
\ret

@@Chime
\scp,dsnd[0]
\l,"chime.ogg"
\p
\ret
