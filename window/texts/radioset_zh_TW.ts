<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>NetworkPort</name>
    <message>
        <source>%1: %2 does not exist</source>
        <translation>%1：%2 不存在</translation>
    </message>
    <message>
        <source>%1: %2 is not a file</source>
        <translation>%1：%2 不是文件</translation>
    </message>
    <message>
        <source>%1: cannot read %2: %3</source>
        <translation>%1：無法讀取 %2：%3</translation>
    </message>
    <message>
        <source>%1: %2 is too big for a certificate or key</source>
        <translation>%1：%2 太大，不可能是證書或密鑰</translation>
    </message>
    <message>
        <source>%1: %2 holds no certificate (PEM or DER)</source>
        <translation>%1：%2 中沒有證書（PEM 或 DER）</translation>
    </message>
    <message>
        <source>%1: %2 holds no private key that can be read without a passphrase</source>
        <translation>%1：%2 中沒有無需口令即可讀取的私鑰</translation>
    </message>
    <message>
        <source>unknown setting &quot;%1&quot; (tls-ca, tls-pin, tls-cert or tls-key)</source>
        <translation>未知設置「%1」（應為 tls-ca、tls-pin、tls-cert 或 tls-key）</translation>
    </message>
    <message>
        <source>tls-pin: &quot;%1&quot; is not a SHA-256 fingerprint (64 hex digits, with or without colons)</source>
        <translation>tls-pin：「%1」不是 SHA-256 指紋（64 位十六進制數字，可帶或不帶冒號）</translation>
    </message>
    <message>
        <source>tls-pin and tls-ca exclude each other: a pin names the one certificate to trust</source>
        <translation>tls-pin 與 tls-ca 不能同時使用：固定指紋已指明唯一可信的證書</translation>
    </message>
    <message>
        <source>tls-key needs tls-cert: the client certificate that goes with the key</source>
        <translation>tls-key 需要 tls-cert：與該密鑰配套的客戶端證書</translation>
    </message>
    <message>
        <source>tls-cert needs tls-key: the client certificate&apos;s private key</source>
        <translation>tls-cert 需要 tls-key：客戶端證書的私鑰</translation>
    </message>
    <message>
        <source>tls-key: %1 is not the key of the certificate in %2</source>
        <translation>tls-key：%1 不是 %2 中證書的密鑰</translation>
    </message>
    <message>
        <source>the port file for %1: %2</source>
        <translation>%1 的端口文件：%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a network port address (%2)</source>
        <translation>「%1」不是網絡端口地址（%2）</translation>
    </message>
    <message>
        <source> or </source>
        <translation> 或 </translation>
    </message>
    <message>
        <source>the port file for %1 has settings (%2), but %3:// ports take none</source>
        <translation>%1 的端口文件帶有設置（%2），但 %3:// 端口不接受任何設置</translation>
    </message>
</context>
<context>
    <name>PlanFile</name>
    <message>
        <source>The plan was not read; the channels are as they were.</source>
        <translation>未讀取配置，各信道保持原樣。</translation>
    </message>
</context>
<context>
    <name>SerialPort</name>
    <message>
        <source>permission denied on %1</source>
        <translation>無權訪問 %1</translation>
    </message>
    <message>
        <source>permission denied on %1 (owner %2, group %3, mode %4)</source>
        <translation>無權訪問 %1（屬主 %2，屬組 %3，權限 %4）</translation>
    </message>
    <message>
        <source>the mode allows you, so something else refuses (an access control list, see getfacl, or a security module such as AppArmor)</source>
        <translation>權限位允許您訪問，因此是別的機制拒絕了（訪問控制列表，見 getfacl；或 AppArmor 等安全模塊）</translation>
    </message>
    <message>
        <source>you own it but its mode denies you: chmod u+rw %1</source>
        <translation>您是其屬主，但其權限拒絕了您：chmod u+rw %1</translation>
    </message>
    <message>
        <source>your user %1 joined the group %2 after this session began: log out and in again (or start the program under newgrp %2)</source>
        <translation>用戶 %1 是在本次會話開始後才加入組 %2 的：請註銷並重新登錄（或在 newgrp %2 下啟動本程序）</translation>
    </message>
    <message>
        <source>add your user to the group %1 (sudo usermod -aG %1 %2), then log out and in again</source>
        <translation>請將您的用戶加入組 %1（sudo usermod -aG %1 %2），然後註銷並重新登錄</translation>
    </message>
    <message>
        <source>only %1 may open it, and joining a group does not help: a udev rule must give a group access (for example MODE=&quot;0660&quot;, GROUP=&quot;dialout&quot; in /etc/udev/rules.d/)</source>
        <translation>只有 %1 能打開它，加入用戶組也無濟於事：須由 udev 規則授予某個組訪問權限（例如在 /etc/udev/rules.d/ 中寫 MODE=&quot;0660&quot;, GROUP=&quot;dialout&quot;）</translation>
    </message>
    <message>
        <source>process %1 of %2</source>
        <translation>%2 的進程 %1</translation>
    </message>
    <message>
        <source>%1 (process %2)</source>
        <translation>%1（進程 %2）</translation>
    </message>
    <message>
        <source>, which holds the lock file %1</source>
        <translation>，它持有鎖文件 %1</translation>
    </message>
    <message>
        <source>the lock file %1 is left from process %2, which has ended, and only %3 may remove it: sudo rm %1</source>
        <translation>鎖文件 %1 是已結束的進程 %2 留下的，只有 %3 能刪除它：sudo rm %1</translation>
    </message>
    <message>
        <source>the lock file %1 (owner %2) cannot be read or taken over: if no program uses the port, remove it: sudo rm %1</source>
        <translation>鎖文件 %1（屬主 %2）無法讀取或接管：如果沒有程序在使用該端口，請刪除它：sudo rm %1</translation>
    </message>
    <message>
        <source>(empty file %1)</source>
        <translation>（空文件 %1）</translation>
    </message>
    <message>
        <source>no parity</source>
        <translation>無校驗</translation>
    </message>
    <message>
        <source>odd parity</source>
        <translation>奇校驗</translation>
    </message>
    <message>
        <source>even parity</source>
        <translation>偶校驗</translation>
    </message>
    <message>
        <source>mark parity</source>
        <translation>標記校驗</translation>
    </message>
    <message>
        <source>space parity</source>
        <translation>空格校驗</translation>
    </message>
    <message>
        <source>unknown parity</source>
        <translation>未知校驗</translation>
    </message>
    <message>
        <source>the port does not exist (is the adapter plugged in?)</source>
        <translation>端口不存在（適配器插好了嗎？）</translation>
    </message>
    <message>
        <source>%1 refused (%2)</source>
        <translation>%1被拒絕（%2）</translation>
    </message>
    <message>
        <source>%1 baud</source>
        <translation>%1 波特</translation>
    </message>
    <message>
        <source>%1 data bits</source>
        <translation>%1 位數據位</translation>
    </message>
    <message>
        <source>stop bits</source>
        <translation>停止位</translation>
    </message>
    <message>
        <source>flow control</source>
        <translation>流控</translation>
    </message>
    <message>
        <source>no port is chosen</source>
        <translation>未選擇端口</translation>
    </message>
    <message>
        <source>there is no device behind %1 (is the adapter plugged in?)</source>
        <translation>%1 沒有對應的設備（適配器插好了嗎？）</translation>
    </message>
    <message>
        <source>the port is in use by another program (ModemManager, brltty or a terminal program)</source>
        <translation>端口正被另一個程序佔用（ModemManager、brltty 或某個終端程序）</translation>
    </message>
    <message>
        <source>the port is in use by another program: %1</source>
        <translation>端口正被另一個程序佔用：%1</translation>
    </message>
    <message>
        <source>%1 data bits are not supported</source>
        <translation>不支持 %1 位數據位</translation>
    </message>
    <message>
        <source>unknown baud rate</source>
        <translation>未知波特率</translation>
    </message>
    <message>
        <source>unknown parity or stop bits</source>
        <translation>未知校驗位或停止位</translation>
    </message>
</context>
<context>
    <name>radioset::Rfc2217Transport</name>
    <message>
        <source>%1 stopped reading what it is sent (%2 KiB waiting)</source>
        <translation>%1 不再讀取發給它的數據（%2 KiB 待發）</translation>
    </message>
    <message>
        <source>the port is in use by another client of %1</source>
        <translation>端口正被 %1 的另一個客戶端佔用</translation>
    </message>
    <message>
        <source>%1 closed the connection</source>
        <translation>%1 關閉了連接</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a network port address (%2://host:port)</source>
        <translation>「%1」不是網絡端口地址（%2://host:port）</translation>
    </message>
    <message>
        <source>%1 sent no certificate</source>
        <translation>%1 未發送證書</translation>
    </message>
    <message>
        <source>the certificate of %1 does not match the pin: its SHA-256 fingerprint is %2</source>
        <translation>%1 的證書與固定指紋不符：其 SHA-256 指紋為 %2</translation>
    </message>
    <message>
        <source>the certificate of %1 matches the pin but expired on %2</source>
        <translation>%1 的證書與固定指紋相符，但已於 %2 過期</translation>
    </message>
    <message>
        <source>the certificate of %1 matches the pin but is not valid before %2</source>
        <translation>%1 的證書與固定指紋相符，但在 %2 之前無效</translation>
    </message>
    <message>
        <source>the certificate of %1 expired on %2</source>
        <translation>%1 的證書已於 %2 過期</translation>
    </message>
    <message>
        <source>the certificate of %1 is not valid before %2</source>
        <translation>%1 的證書在 %2 之前無效</translation>
    </message>
    <message>
        <source>the certificate of %1 is for %2, not %3</source>
        <translation>%1 的證書簽發給 %2，而不是 %3</translation>
    </message>
    <message>
        <source>no name</source>
        <translation>無名稱</translation>
    </message>
    <message>
        <source>the certificate of %1 is not trusted: %2 (issued by &quot;%3&quot;); give its CA (tls-ca) or pin it (tls-pin)</source>
        <translation>%1 的證書不受信任：%2（簽發者「%3」）；請指定其 CA（tls-ca）或固定其指紋（tls-pin）</translation>
    </message>
    <message>
        <source>%1 requires a client certificate (tls-cert and tls-key): it said &quot;%2&quot;</source>
        <translation>%1 要求客戶端證書（tls-cert 和 tls-key）：對方答覆「%2」</translation>
    </message>
    <message>
        <source>%1 refused the TLS connection without a client certificate (tls-cert and tls-key): it said &quot;%2&quot;</source>
        <translation>%1 拒絕了不帶客戶端證書（tls-cert 和 tls-key）的 TLS 連接：對方答覆「%2」</translation>
    </message>
    <message>
        <source>%1 refused the client certificate: it said &quot;%2&quot;</source>
        <translation>%1 拒絕了客戶端證書：對方答覆「%2」</translation>
    </message>
    <message>
        <source>%1 ended the TLS handshake: it said &quot;%2&quot;</source>
        <translation>%1 終止了 TLS 握手：對方答覆「%2」</translation>
    </message>
    <message>
        <source>%1 does not speak TLS (%2)</source>
        <translation>%1 不使用 TLS（%2）</translation>
    </message>
    <message>
        <source>the client certificate and key cannot be used together (tls-cert, tls-key): %1</source>
        <translation>客戶端證書與密鑰無法配合使用（tls-cert、tls-key）：%1</translation>
    </message>
    <message>
        <source>%1 closed the connection after the TLS handshake; it may require a client certificate (tls-cert and tls-key)</source>
        <translation>%1 在 TLS 握手後關閉了連接；它可能要求客戶端證書（tls-cert 和 tls-key）</translation>
    </message>
    <message>
        <source>%1 closed the connection after the TLS handshake; it may have refused the client certificate</source>
        <translation>%1 在 TLS 握手後關閉了連接；它可能拒絕了客戶端證書</translation>
    </message>
    <message>
        <source>TLS handshake with %1 failed: %2</source>
        <translation>與 %1 的 TLS 握手失敗：%2</translation>
    </message>
    <message>
        <source>%1 does not offer COM port control (RFC 2217)</source>
        <translation>%1 不提供串口控制（RFC 2217）</translation>
    </message>
    <message>
        <source>no connection to %1 within %2 s</source>
        <translation>%2 秒內未能連接到 %1</translation>
    </message>
    <message>
        <source>no TLS handshake with %1 within %2 s (does it speak TLS?)</source>
        <translation>%2 秒內未能與 %1 完成 TLS 握手（它支持 TLS 嗎？）</translation>
    </message>
    <message>
        <source>%1 did not take up COM port control (RFC 2217) within %2 s</source>
        <translation>%1 在 %2 秒內未啟用串口控制（RFC 2217）</translation>
    </message>
    <message>
        <source>; it sent %1 bytes of data instead</source>
        <translation>；它反而發來了 %1 字節數據</translation>
    </message>
    <message>
        <source>%1 sent more than %2 KiB that nobody took</source>
        <translation>%1 發來的數據超過 %2 KiB，無人接收</translation>
    </message>
    <message>
        <source>%1 does not speak TLS: it spoke first, as a plain RFC 2217 server does</source>
        <translation>%1 不使用 TLS：它率先發送了數據，這是普通 RFC 2217 服務器的做法</translation>
    </message>
    <message>
        <source>the host name %1 does not resolve</source>
        <translation>無法解析主機名 %1</translation>
    </message>
    <message>
        <source>%1 refused the connection (is the serial server running?)</source>
        <translation>%1 拒絕了連接（串口服務器是否在運行？）</translation>
    </message>
    <message>
        <source>%1 closed the connection without answering a byte, as a TLS server does to plain text: if it serves inside TLS, use rfc2217+tls://%1</source>
        <translation>%1 未回應任何字節就關閉了連接，TLS 服務器對明文正是如此：若它在 TLS 內提供服務，請使用 rfc2217+tls://%1</translation>
    </message>
</context>
</TS>
